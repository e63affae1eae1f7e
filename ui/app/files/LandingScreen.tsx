import { Button } from '../../kit/controls/Button';
import { useTranslate } from '../../kit/i18n/translate';
import { FilePlusIcon, FolderIcon } from '../../kit/icons';
import { addFilesFromDialog, addFolderFromDialog } from './addSources';

export function LandingScreen() {
  const t = useTranslate();
  return (
    <div className="relative flex flex-1 items-center justify-center overflow-hidden p-6">
      <div aria-hidden className="pointer-events-none absolute inset-0">
        <div className="absolute top-[18%] left-[26%] size-72 rounded-full bg-accent/25 blur-[90px]" />
        <div className="absolute top-[38%] right-[24%] size-64 rounded-full bg-violet-500/20 blur-[90px]" />
        <div className="absolute bottom-[14%] left-[40%] size-60 rounded-full bg-teal-400/20 blur-[90px]" />
      </div>
      <div className="relative flex w-full max-w-[28rem] flex-col items-center rounded-3xl border border-hairline-strong bg-panel/80 px-8 py-10 text-center shadow-[0_24px_60px_-20px_rgb(0_0_0/0.35)] backdrop-blur-xl">
        <div className="k-breathe grid size-16 place-items-center rounded-full bg-accent/15 text-accent">
          <FolderIcon size={28} />
        </div>
        <div className="mt-5 text-[11px] font-medium tracking-[0.22em] text-ink-muted uppercase">{t('app.studio-name')}</div>
        <h1 className="mt-2 text-2xl font-semibold tracking-tight">{t('app.tagline')}</h1>
        <p className="mt-3 text-sm leading-relaxed text-ink-muted">{t('app.description')}</p>
        <div className="mt-7 flex flex-wrap justify-center gap-2">
          <Button variant="primary" size="md" onPress={() => void addFolderFromDialog()}>
            <FolderIcon />
            {t('header.add-folder')}
          </Button>
          <Button variant="secondary" size="md" onPress={() => void addFilesFromDialog()}>
            <FilePlusIcon />
            {t('header.add-files')}
          </Button>
        </div>
        <div className="mt-5 text-xs text-ink-muted">{t('app.drop-hint')}</div>
      </div>
    </div>
  );
}
