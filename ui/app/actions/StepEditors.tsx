import { FieldError, Input, Label, NumberField, TextField } from '@heroui/react';
import { useId } from 'react';
import { Checkbox } from '../../kit/controls/Checkbox';
import { SegmentedControl } from '../../kit/controls/SegmentedControl';
import { useTranslate } from '../../kit/i18n/translate';
import { AlertIcon } from '../../kit/icons';
import type { ActionStep, CaseMode, CaseStep, CopyStep, ReplaceStep, SetStep, TrimPadMode, TrimPadStep } from './actionRules';
import { FieldPicker } from './FieldPicker';
import { regexError } from './stepSummary';
import { TokenInput } from './TokenInput';

interface EditorProps<S extends ActionStep> {
  step: S;
  onChange: (step: S) => void;
}

const fieldLabelClass = 'text-xs font-medium text-ink-muted';

function SetEditor({ step, onChange }: EditorProps<SetStep>) {
  const t = useTranslate();
  const id = useId();
  return (
    <div className="flex flex-col gap-3">
      <FieldPicker label={t('editors.field-label')} value={step.field} onChange={(field) => onChange({ ...step, field })} />
      <div className="flex flex-col gap-1">
        <label htmlFor={id} className={fieldLabelClass}>
          {t('editors.set-new-value')}
        </label>
        <TokenInput id={id} value={step.value} placeholder={t('editors.set-placeholder')} onChange={(value) => onChange({ ...step, value })} />
        <p className="text-[11px] text-ink-muted">
          {t('editors.set-token-hint-prefix')}
          <code className="font-mono">%…%</code>
          {t('editors.set-token-hint-suffix')}
        </p>
      </div>
    </div>
  );
}

function ReplaceEditor({ step, onChange }: EditorProps<ReplaceStep>) {
  const t = useTranslate();
  const error = step.useRegex ? regexError(step.search, step.caseSensitive) : null;
  return (
    <div className="flex flex-col gap-3">
      <FieldPicker label={t('editors.field-label')} value={step.field} onChange={(field) => onChange({ ...step, field })} />
      <div className="grid grid-cols-2 gap-3">
        <TextField value={step.search} onChange={(search) => onChange({ ...step, search })} isInvalid={error !== null}>
          <Label>{t('editors.replace-search')}</Label>
          <Input className="font-mono text-sm" placeholder={step.useRegex ? '^vlog\\s+' : 'vlog'} />
          <FieldError>{error}</FieldError>
        </TextField>
        <TextField value={step.replacement} onChange={(replacement) => onChange({ ...step, replacement })}>
          <Label>{t('editors.replace-replace')}</Label>
          <Input className="text-sm" placeholder={t('editors.replace-empty-placeholder')} />
        </TextField>
      </div>
      <div className="flex flex-wrap gap-x-5 gap-y-2">
        <Checkbox checked={step.useRegex} onChange={(useRegex) => onChange({ ...step, useRegex })}>
          {t('editors.replace-use-regex')}
        </Checkbox>
        <Checkbox checked={step.caseSensitive} onChange={(caseSensitive) => onChange({ ...step, caseSensitive })}>
          {t('editors.replace-case-sensitive')}
        </Checkbox>
      </div>
    </div>
  );
}

const caseModes: readonly CaseMode[] = ['upper', 'lower', 'title', 'sentence'];

function CaseEditor({ step, onChange }: EditorProps<CaseStep>) {
  const t = useTranslate();
  const labels = {
    upper: t('editors.case.upper-long'),
    lower: t('editors.case.lower-long'),
    title: t('editors.case.title-long'),
    sentence: t('editors.case.sentence-long'),
  };
  return (
    <div className="flex flex-col gap-3">
      <FieldPicker label={t('editors.field-label')} value={step.field} onChange={(field) => onChange({ ...step, field })} />
      <div className="flex flex-col gap-1">
        <span className={fieldLabelClass}>{t('editors.case-mode-label')}</span>
        <SegmentedControl
          aria-label={t('editors.case-mode-label')}
          value={step.mode}
          options={caseModes.map((mode) => ({ value: mode, label: labels[mode] }))}
          onChange={(mode) => onChange({ ...step, mode: mode as CaseMode })}
        />
      </div>
    </div>
  );
}

function CopyEditor({ step, onChange }: EditorProps<CopyStep>) {
  const t = useTranslate();
  return (
    <div className="flex flex-col gap-3">
      <div className="grid grid-cols-2 gap-3">
        <FieldPicker label={t('editors.copy-from')} value={step.from} onChange={(from) => onChange({ ...step, from })} />
        <FieldPicker label={t('editors.copy-to')} value={step.to} onChange={(to) => onChange({ ...step, to })} />
      </div>
      <Checkbox checked={step.onlyIfEmpty} onChange={(onlyIfEmpty) => onChange({ ...step, onlyIfEmpty })}>
        {t('editors.copy-only-empty')}
      </Checkbox>
      {step.from === step.to && (
        <p role="status" className="flex items-center gap-1.5 text-xs text-warning">
          <AlertIcon size={14} />
          {t('editors.copy-same-warn')}
        </p>
      )}
    </div>
  );
}

const trimPadModes: readonly TrimPadMode[] = ['trim', 'pad_left', 'pad_right'];

/** A whole number of at least 0; anything else is 0. */
const usableLength = (value: number) => (Number.isFinite(value) && value > 0 ? Math.trunc(value) : 0);

/** The character just typed (the field holds one); an emptied field is "0". */
const oneCharacter = (text: string) => Array.from(text).at(-1) ?? '0';

function TrimPadEditor({ step, onChange }: EditorProps<TrimPadStep>) {
  const t = useTranslate();
  const labels = { trim: t('editors.trimpad.trim'), pad_left: t('editors.trimpad.pad-left'), pad_right: t('editors.trimpad.pad-right') };
  return (
    <div className="flex flex-col gap-3">
      <FieldPicker label={t('editors.field-label')} value={step.field} onChange={(field) => onChange({ ...step, field })} />
      <div className="flex flex-col gap-1">
        <span className={fieldLabelClass}>{t('editors.trimpad-mode-label')}</span>
        <SegmentedControl
          aria-label={t('editors.trimpad-mode-label')}
          value={step.mode}
          options={trimPadModes.map((mode) => ({ value: mode, label: labels[mode] }))}
          onChange={(mode) => onChange({ ...step, mode: mode as TrimPadMode })}
        />
      </div>
      {step.mode !== 'trim' && (
        <div className="grid grid-cols-2 gap-3">
          <NumberField
            value={step.length}
            minValue={0}
            step={1}
            formatOptions={{ useGrouping: false, maximumFractionDigits: 0 }}
            onChange={(value) => onChange({ ...step, length: usableLength(value) })}
          >
            <Label>{t('editors.target-length')}</Label>
            <NumberField.Group>
              <NumberField.DecrementButton />
              <NumberField.Input />
              <NumberField.IncrementButton />
            </NumberField.Group>
          </NumberField>
          <TextField value={step.padChar} onChange={(text) => onChange({ ...step, padChar: oneCharacter(text) })}>
            <Label>{t('editors.pad-char')}</Label>
            <Input className="font-mono" placeholder="0" />
          </TextField>
        </div>
      )}
    </div>
  );
}

/** The editor of a step's own fields; every change hands on the whole changed step. */
export function StepEditor({ step, onChange }: EditorProps<ActionStep>) {
  switch (step.type) {
    case 'set':
      return <SetEditor step={step} onChange={onChange} />;
    case 'replace':
      return <ReplaceEditor step={step} onChange={onChange} />;
    case 'case':
      return <CaseEditor step={step} onChange={onChange} />;
    case 'copy':
      return <CopyEditor step={step} onChange={onChange} />;
    case 'trim_pad':
      return <TrimPadEditor step={step} onChange={onChange} />;
  }
}
