import { NotificationBell } from '../../channel/NotificationBell';
import { Button } from '../../kit/controls/Button';
import { LanguageToggle } from '../../kit/i18n/LanguageToggle';
import { useTranslate } from '../../kit/i18n/translate';
import { FilePlusIcon, FolderIcon, WandIcon } from '../../kit/icons';
import { ThemeToggle } from '../../kit/theme/ThemeToggle';
import { addFilesFromDialog, addFolderFromDialog, filesStore } from '../files';
import { useStagedReveal } from './useStagedReveal';

export interface HeaderProps {
  /** Opens the actions dialog. */
  onOpenActions?: () => void;
}

/**
 * How many files are listed. A part of its own: the count changes with every batch of a folder
 * being read, and only this text is drawn again for it, not the header's controls.
 */
function ListedCount() {
  const t = useTranslate();
  const count = filesStore((s) => s.files.length);
  if (count === 0) return null;
  return <span className="text-sm text-ink-muted tabular-nums">{t('header.files-count', { n: count })}</span>;
}

export function Header({ onOpenActions }: HeaderProps) {
  const t = useTranslate();
  const hasFiles = filesStore((s) => s.files.length > 0);
  // The buttons for a listed folder come a frame after the first files (which bring the
  // columns' frames), in a frame of their own before the file column's header.
  const withButtons = useStagedReveal(2, hasFiles) >= 2;
  const loading = filesStore((s) => s.scanState !== null);
  return (
    <header className="relative z-20 flex h-14 shrink-0 items-center gap-3 border-b border-hairline bg-panel-2/60 px-6 backdrop-blur-md">
      <span aria-hidden className="grid size-7 place-items-center rounded-lg bg-accent/15 text-accent">
        <span className="size-2.5 rounded-[3px] bg-accent" />
      </span>
      <span className="text-[15px] font-semibold tracking-tight">{t('app.brand')}</span>
      <ListedCount />
      <span className="ml-auto flex items-center gap-2">
        <ThemeToggle />
        <LanguageToggle />
        {withButtons && (
          <>
            <Button variant="ghost" onPress={onOpenActions}>
              <WandIcon />
              {t('header.actions')}
            </Button>
            <Button variant="ghost" isDisabled={loading} onPress={() => void addFilesFromDialog()}>
              <FilePlusIcon />
              {t('header.add-files')}
            </Button>
            <Button variant="primary" isDisabled={loading} onPress={() => void addFolderFromDialog()}>
              <FolderIcon />
              {loading ? t('header.loading') : t('header.add-folder')}
            </Button>
          </>
        )}
        <span aria-hidden className="mx-1 h-5 w-px bg-hairline-strong" />
        <span className="flex items-center rounded-full border border-hairline bg-panel/60 p-0.5">
          <NotificationBell />
        </span>
      </span>
    </header>
  );
}
