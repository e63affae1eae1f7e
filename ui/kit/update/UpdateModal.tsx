import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BlockingDialog } from '../controls/BlockingDialog';
import { AccentButton, LinearProgress, VariantButton } from '../controls/legacy';
import { AlertIcon, DownloadIcon } from '../icons';
import { useOpeningFocus } from '../openingFocus';
import { useUpdateBridge } from './UpdateBridgeProvider';
import { showLaterButton, showUpdateModal, shownPercent, type UpdateBridge } from './updateStatus';
import { updateStatusStore } from './updateStatusStore';

// The dialog's texts are always Vietnamese: the resources hold none of these keys, so i18next
// falls back to the defaults below in both languages.
const TEXTS = {
  'update.modalTitle': 'Đã có bản cập nhật mới',
  'update.available': 'Phiên bản mới {{version}} đã sẵn sàng. Tải về để cập nhật.',
  'update.downloadAction': 'Tải về',
  'update.downloadingTitle': 'Đang tải bản cập nhật',
  'update.downloading': 'Đang tải {{version}}... {{percent}}%',
  'update.downloadingNoPct': 'Đang tải {{version}}...',
  'update.downloadedTitle': 'Đã tải xong bản cập nhật',
  'update.downloaded': 'Đã tải xong {{version}}. Bấm Khởi động lại — phần mềm sẽ tự đóng, cập nhật rồi mở lại.',
  'update.restartAction': 'Khởi động lại',
  'update.installing': 'Đang cài đặt...',
  'update.errorTitle': 'Cập nhật gặp lỗi',
  'update.errorBody': 'Không kiểm tra/tải được bản cập nhật. Thử lại sau.',
  'update.retryAction': 'Thử lại',
  'update.later': 'Để sau',
} as const;

type Action = 'downloadNow' | 'installNow' | 'checkNow';

/** The update prompt; `forced` while the channel requires a newer version. */
export function UpdateModal({ forced }: { forced: boolean }) {
  const { t } = useTranslation();
  const bridge = useUpdateBridge();
  const status = updateStatusStore((s) => s.status);
  const dismissed = updateStatusStore((s) => s.dismissed);
  const [busy, setBusy] = useState(false);
  const open = showUpdateModal(status.state, dismissed, forced);
  const canLater = showLaterButton(forced);
  const dialog = useRef<HTMLDivElement>(null);
  useOpeningFocus(dialog, open);
  // Escape is "Để sau": it puts the dialog away only where that button is offered.
  useEffect(() => {
    if (!open || !canLater || busy) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') updateStatusStore.getState().dismiss();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, canLater, busy]);
  if (!showUpdateModal(status.state, dismissed, forced)) return null;

  const text = (key: keyof typeof TEXTS, values: Record<string, unknown> = {}) =>
    t(key, { defaultValue: TEXTS[key], ...values });
  const version = status.version ?? '?';
  const percent = shownPercent(status.progressPercent);

  const run = (action: Action) => {
    if (busy) return;
    setBusy(true);
    const call = (bridge as UpdateBridge)[action]() as Promise<unknown>;
    void call
      .catch((error: unknown) => console.error(`update.${action} failed:`, error))
      .finally(() => setBusy(false));
  };

  let title: string;
  let body: React.ReactNode;
  let action: React.ReactNode = null;
  switch (status.state) {
    case 'available':
      title = text('update.modalTitle');
      body = <p>{text('update.available', { version })}</p>;
      action = (
        <AccentButton isDisabled={busy} onPress={() => run('downloadNow')} icon={<DownloadIcon />}>
          {text('update.downloadAction')}
        </AccentButton>
      );
      break;
    case 'downloading':
      title = text('update.downloadingTitle');
      body = (
        <div className="flex flex-col gap-2">
          <LinearProgress
            value={percent ?? undefined}
            indeterminate={percent === null}
            active
            aria-label={text('update.downloadingTitle')}
          />
          <p className="tabular-nums">
            {percent === null
              ? text('update.downloadingNoPct', { version })
              : text('update.downloading', { version, percent })}
          </p>
        </div>
      );
      break;
    case 'downloaded':
      title = text('update.downloadedTitle');
      body = <p>{text('update.downloaded', { version })}</p>;
      action = (
        <AccentButton isDisabled={busy} onPress={() => run('installNow')}>
          {busy ? text('update.installing') : text('update.restartAction')}
        </AccentButton>
      );
      break;
    default:
      title = text('update.errorTitle');
      body = (
        <p className="whitespace-pre-wrap break-words">
          {text('update.errorBody')}
          {status.error ? `\n\n${status.error}` : ''}
        </p>
      );
      action = (
        <AccentButton isDisabled={busy} onPress={() => run('checkNow')}>
          {text('update.retryAction')}
        </AccentButton>
      );
  }

  return (
    <BlockingDialog testId="update-modal" layer="z-[60]" labelledBy="update-modal-title" dialogRef={dialog}>
      <div className="flex items-start gap-3">
        <span
          aria-hidden
          className={`grid size-9 shrink-0 place-items-center rounded-full ${
            status.state === 'error' ? 'bg-rose-500/15 text-rose-500' : 'bg-accent/15 text-accent'
          }`}
        >
          {status.state === 'error' ? <AlertIcon size={18} /> : <DownloadIcon size={18} />}
        </span>
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <h2 id="update-modal-title" className="text-base font-semibold">
            {title}
          </h2>
          <div className="text-sm text-ink-muted">{body}</div>
        </div>
      </div>
      <div className="flex justify-end gap-2">
        {canLater && (
          <VariantButton variant="ghost" isDisabled={busy} onPress={() => updateStatusStore.getState().dismiss()}>
            {text('update.later')}
          </VariantButton>
        )}
        {action}
      </div>
    </BlockingDialog>
  );
}
