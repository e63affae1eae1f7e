import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AccentButton, LinearProgress } from '../controls/legacy';
import { DownloadIcon } from '../icons';
import { useUpdateBridge } from './UpdateBridgeProvider';
import { shownPercent } from './updateStatus';
import { updateStatusStore } from './updateStatusStore';

/** The update's row at the top of the notification tray. */
export function UpdateTrayRow() {
  const { t } = useTranslation();
  const bridge = useUpdateBridge();
  const status = updateStatusStore((s) => s.status);
  const [busy, setBusy] = useState(false);
  const title = t('update.tray.title', { version: status.version ?? '?' });
  const percent = shownPercent(status.progressPercent);

  const install = () => {
    if (busy) return;
    setBusy(true);
    // On success the program is closing: the row stays busy.
    bridge.installNow().catch(() => setBusy(false));
  };

  return (
    <div className="flex gap-3 border-b border-hairline bg-accent/10 px-3 py-2.5" data-testid="update-tray-row">
      <span aria-hidden className="mt-0.5 grid size-7 shrink-0 place-items-center rounded-full bg-accent/20 text-accent">
        <DownloadIcon size={14} />
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <span className="text-sm font-semibold">{title}</span>
        {status.state === 'downloaded' ? (
          <>
            <span className="text-xs text-ink-muted">{t('update.tray.readyBody')}</span>
            <AccentButton size="sm" className="self-start" isDisabled={busy} onPress={install}>
              {busy ? t('update.tray.installing') : t('update.tray.install')}
            </AccentButton>
          </>
        ) : (
          <>
            <span className="text-xs text-ink-muted tabular-nums">
              {status.state === 'downloading' && percent !== null
                ? t('update.tray.downloading', { percent })
                : t('update.tray.preparing')}
            </span>
            <LinearProgress
              size="sm"
              value={percent ?? undefined}
              indeterminate={status.state !== 'downloading' || percent === null}
              active
              aria-label={title}
            />
          </>
        )}
      </div>
    </div>
  );
}
