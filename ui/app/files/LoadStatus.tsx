import { Spinner } from '../../kit/controls/ProgressBar';
import { useTranslate } from '../../kit/i18n/translate';
import { AlertIcon } from '../../kit/icons';
import { filesStore } from './filesStore';
import { truncatePath } from './loadRules';

/** Shown while a load runs into an empty list. */
export function LoadBanner() {
  const t = useTranslate();
  const load = filesStore((s) => s.scanState);
  if (!load) return null;
  return (
    <div className="flex flex-1 items-center justify-center p-6">
      <div role="status" className="flex w-full max-w-2xl items-center gap-4 rounded-2xl border border-hairline-strong bg-panel px-5 py-4 shadow-sm">
        <Spinner size="md" aria-hidden />
        <div className="min-w-0">
          <div className="text-sm font-medium">{t(load.phase === 'scanning' ? 'scan.scanning' : 'scan.reading')}</div>
          <div className="mt-0.5 truncate text-xs text-ink-muted tabular-nums">
            {load.progress
              ? t('scan.found', { n: load.totalFound, path: truncatePath(load.progress.current_path) })
              : t('scan.initializing')}
          </div>
        </div>
      </div>
    </div>
  );
}

/** The last failed load; above the columns when the list has files. */
export function LoadErrorPanel({ message, compact }: { message: string; compact?: boolean }) {
  const t = useTranslate();
  return (
    <div className={compact ? 'px-2 pt-2' : 'flex flex-1 items-center justify-center p-6'}>
      <div
        role="alert"
        className={`flex gap-3 rounded-xl border border-danger/40 bg-danger/10 px-4 py-3 ${compact ? '' : 'w-full max-w-xl'}`}
      >
        <span className="mt-0.5 text-danger">
          <AlertIcon />
        </span>
        <div className="min-w-0">
          <div className="text-sm font-semibold text-danger-ink">{t('scan.error-title')}</div>
          <div className="mt-0.5 text-sm break-words text-ink">{message}</div>
        </div>
      </div>
    </div>
  );
}
