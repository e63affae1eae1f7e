import { Description, Input, Label, TextField } from '@heroui/react';
import type { ReactNode } from 'react';
import { Button } from '../../kit/controls/Button';
import { Modal } from '../../kit/controls/Modal';
import { SegmentedControl } from '../../kit/controls/SegmentedControl';
import type { DictKey } from '../../kit/i18n/dictionary';
import { useTranslate } from '../../kit/i18n/translate';
import { filesStore } from '../files';
import { COPY_SUFFIX_MAX, DEFAULT_COPY_SUFFIX, saveOptionsStore, type OutputKind } from './saveOptionsStore';
import { previewName, type RenameMode, type SlugCase } from './slug';

export interface SaveOptionsModalProps {
  open: boolean;
  onClose: () => void;
  onApply: () => void;
  applyLabel: ReactNode;
  canApply: boolean;
}

const outputs: readonly [OutputKind, DictKey][] = [
  ['overwrite', 'save-opts.output-overwrite'],
  ['copy', 'save-opts.output-copy'],
];
const renames: readonly [RenameMode, DictKey][] = [
  ['none', 'save-opts.rename-none'],
  ['fromName', 'save-opts.rename-from-name'],
  ['fromTitle', 'save-opts.rename-from-title'],
];
const cases: readonly [SlugCase, DictKey][] = [
  ['lower', 'save-opts.case-lower'],
  ['title', 'save-opts.case-title'],
  ['sentence', 'save-opts.case-sentence'],
  ['upper', 'save-opts.case-upper'],
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold tracking-wide text-ink-muted uppercase">{title}</h3>
      {children}
    </section>
  );
}

/** The new name of the first listed file (or of a sample) under the chosen rename and case. */
function RenamePreview({ rename, slugCase }: { rename: Exclude<RenameMode, 'none'>; slugCase: SlugCase }) {
  const t = useTranslate();
  const first = filesStore((s) => s.files[0]);
  const name = previewName(rename, slugCase, first);
  return (
    <div data-testid="save-preview" className="flex flex-col gap-1 rounded-lg border border-hairline-strong bg-panel-2/50 px-3 py-2">
      <span className="text-[11px] font-medium text-ink-muted">{t('save-opts.preview-label')}</span>
      {name === null ? (
        <span className="text-sm text-ink-muted italic">{t('save-opts.preview-empty-slug')}</span>
      ) : (
        <span className="font-mono text-sm break-all">{name}</span>
      )}
    </div>
  );
}

/** The suffix of the copies, with the hint that shows it in use. */
function CopySuffixField() {
  const t = useTranslate();
  const copySuffix = saveOptionsStore((s) => s.copySuffix);
  return (
    <TextField value={copySuffix} onChange={saveOptionsStore.getState().setCopySuffix} maxLength={COPY_SUFFIX_MAX} className="flex flex-col gap-1">
      <Label className="text-xs font-medium">{t('save-opts.copy-suffix-label')}</Label>
      <Input placeholder={DEFAULT_COPY_SUFFIX} className="font-mono" />
      <Description className="text-xs text-ink-muted">
        {t('save-opts.copy-suffix-hint', { suffix: copySuffix === '' ? DEFAULT_COPY_SUFFIX : copySuffix })}
      </Description>
    </TextField>
  );
}

/** The save options, confirmed before a run; every choice is kept at once. */
export function SaveOptionsModal({ open, onClose, onApply, applyLabel, canApply }: SaveOptionsModalProps) {
  const t = useTranslate();
  // Each choice on its own: a key typed into the suffix draws its field alone.
  const output = saveOptionsStore((s) => s.output);
  const rename = saveOptionsStore((s) => s.rename);
  const slugCase = saveOptionsStore((s) => s.slugCase);
  const { setOutput, setRename, setSlugCase, reset } = saveOptionsStore.getState();
  const options = (list: readonly (readonly [string, DictKey])[]) => list.map(([value, key]) => ({ value, label: t(key) }));
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={t('save-opts.modal-title')}
      closeLabel={t('save-opts.btn-cancel')}
      footer={
        <div className="flex w-full items-center gap-2">
          <Button variant="ghost" className="mr-auto" onPress={reset}>
            {t('save-opts.btn-reset')}
          </Button>
          <Button variant="ghost" onPress={onClose}>
            {t('save-opts.btn-cancel')}
          </Button>
          <Button variant="primary" isDisabled={!canApply} onPress={onApply}>
            {applyLabel}
          </Button>
        </div>
      }
    >
      <div className="flex flex-col gap-5">
        <p className="text-sm text-ink-muted">{t('save-opts.modal-subtitle')}</p>
        <Section title={t('save-opts.output-section')}>
          <SegmentedControl
            aria-label={t('save-opts.output-section')}
            className="w-full"
            options={options(outputs)}
            value={output}
            onChange={(value) => setOutput(value as OutputKind)}
          />
          {output === 'copy' && <CopySuffixField />}
        </Section>
        <Section title={t('save-opts.rename-section')}>
          <SegmentedControl
            aria-label={t('save-opts.rename-section')}
            options={options(renames)}
            value={rename}
            onChange={(value) => setRename(value as RenameMode)}
          />
        </Section>
        {rename !== 'none' && (
          <Section title={t('save-opts.case-section')}>
            <SegmentedControl
              aria-label={t('save-opts.case-section')}
              className="[&_[role=tab]]:whitespace-nowrap"
              options={options(cases)}
              value={slugCase}
              onChange={(value) => setSlugCase(value as SlugCase)}
            />
            <RenamePreview rename={rename} slugCase={slugCase} />
            <p className="text-xs text-ink-muted">{'💡 ' + t('save-opts.tip-youtube')}</p>
          </Section>
        )}
      </div>
    </Modal>
  );
}
