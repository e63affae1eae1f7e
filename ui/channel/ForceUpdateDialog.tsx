import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BlockingDialog } from '../kit/controls/BlockingDialog';
import { AccentButton, VariantButton } from '../kit/controls/legacy';
import { AlertIcon } from '../kit/icons';
import { useOpeningFocus } from '../kit/openingFocus';
import { useUpdateBridge } from '../kit/update/UpdateBridgeProvider';
import { showForceDialog } from '../kit/update/updateStatus';
import { updateStatusStore } from '../kit/update/updateStatusStore';
import { channelStore } from './channelStore';
import { isForceUpdateRequired, updatePolicyFor } from './rules';

/** Blocks the program while the channel requires a newer version than this one. */
export function ForceUpdateDialog({ onQuit }: { onQuit: () => Promise<void> | void }) {
  const { t } = useTranslation();
  const bridge = useUpdateBridge();
  const manifest = channelStore((s) => s.manifest);
  const environment = channelStore((s) => s.environment);
  const localState = channelStore((s) => s.localState);
  const state = updateStatusStore((s) => s.status.state);
  const [busy, setBusy] = useState(false);
  const view = { manifest, environment, localState };
  const forced = isForceUpdateRequired(view);
  const open = showForceDialog(forced, environment !== null, state);
  const dialog = useRef<HTMLDivElement>(null);
  useOpeningFocus(dialog, open);
  if (!open) return null;
  const policy = updatePolicyFor(view);
  const required = policy?.min_version ?? '';
  const message = policy?.message_vi ? policy.message_vi : null;

  const check = () => {
    if (busy) return;
    setBusy(true);
    bridge
      .checkNow()
      .catch((error: unknown) => console.error('[channel] force-update action failed:', error))
      .finally(() => setBusy(false));
  };
  const quit = () => {
    Promise.resolve()
      .then(onQuit)
      .catch((error: unknown) => console.error('[channel] quit failed:', error));
  };

  return (
    <BlockingDialog testId="force-update" layer="z-50" labelledBy="force-update-title" dialogRef={dialog}>
      <div className="flex items-start gap-3">
        <span aria-hidden className="grid size-9 shrink-0 place-items-center rounded-full bg-rose-500/15 text-rose-500">
          <AlertIcon size={18} />
        </span>
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <h2 id="force-update-title" className="text-base font-semibold">
            {t('channel.forceUpdate.title')}
          </h2>
          <p className="text-sm whitespace-pre-line text-ink-muted">
            {t('channel.forceUpdate.body', { current: environment?.appVersion ?? '', required })}
          </p>
          {message && <p className="text-sm whitespace-pre-line break-words">{message}</p>}
        </div>
      </div>
      <div className="flex justify-end gap-2">
        <VariantButton variant="ghost" isDisabled={busy} onPress={quit}>
          {t('channel.forceUpdate.quit')}
        </VariantButton>
        <AccentButton isDisabled={busy} onPress={check}>
          {busy ? t('channel.forceUpdate.checking') : t('channel.forceUpdate.checkNow')}
        </AccentButton>
      </div>
    </BlockingDialog>
  );
}
