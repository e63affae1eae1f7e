import { Button } from '../../kit/controls/Button';
import { Modal } from '../../kit/controls/Modal';
import { useTranslate } from '../../kit/i18n/translate';

export interface SaveOptionsModalProps {
  open: boolean;
  onClose: () => void;
  onApply: () => void;
  applyLabel: string;
  canApply: boolean;
}

/** Confirms the save before a run writes the files. */
export function SaveOptionsModal({ open, onClose, onApply, applyLabel, canApply }: SaveOptionsModalProps) {
  const t = useTranslate();
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={t('save-opts.modal-title')}
      description={t('save-opts.modal-subtitle')}
      footer={
        <>
          <Button variant="ghost" onPress={onClose}>
            {t('save-opts.btn-cancel')}
          </Button>
          <Button variant="primary" isDisabled={!canApply} onPress={onApply}>
            {applyLabel}
          </Button>
        </>
      }
    />
  );
}
