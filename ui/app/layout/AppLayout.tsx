import { LanguageToggle } from '../../kit/i18n/LanguageToggle';
import { useTranslate } from '../../kit/i18n/translate';
import { ThemeToggle } from '../../kit/theme/ThemeToggle';

// The window's frame: header with the brand and the toggles, the working area below.
export function AppLayout() {
  const t = useTranslate();
  return (
    <div className="flex h-full flex-col bg-app text-ink">
      <header className="flex h-14 shrink-0 items-center gap-3 border-b border-hairline bg-panel/70 px-6 backdrop-blur">
        <span aria-hidden className="grid size-7 place-items-center rounded-lg bg-accent/15 text-accent">
          <span className="size-2.5 rounded-[3px] bg-accent" />
        </span>
        <span className="text-[15px] font-semibold tracking-tight">{t('app.brand')}</span>
        <span className="ml-auto flex items-center gap-2">
          <LanguageToggle />
          <ThemeToggle />
        </span>
      </header>
      <main className="min-h-0 flex-1" />
    </div>
  );
}
