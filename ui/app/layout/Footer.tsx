import { useTranslate } from '../../kit/i18n/translate';
import { filesStore } from '../files';

export function Footer({ version }: { version: string }) {
  const t = useTranslate();
  const count = filesStore((s) => s.files.length);
  return (
    <footer className="flex h-8 shrink-0 items-center justify-between border-t border-hairline bg-panel-2/60 px-6 text-xs text-ink-muted backdrop-blur-md">
      <span className="tabular-nums">{count > 0 ? t('footer.files-only', { n: count }) : t('app.ready')}</span>
      {version && <span className="tabular-nums">{t('app.version', { v: version })}</span>}
    </footer>
  );
}
