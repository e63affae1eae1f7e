import { Input, Label, TextField } from '@heroui/react';
import { memo, useEffect, useState, type KeyboardEvent } from 'react';
import { toast } from '../../kit/controls/toast';
import { useTranslate } from '../../kit/i18n/translate';
import type { ActionStep, ActionType } from './actionRules';
import { StepList } from './StepList';

export interface ActionGroupEditorProps {
  groupId: string;
  name: string;
  steps: readonly ActionStep[];
  onRename: (name: string) => boolean;
  onAdd: (type: ActionType) => void;
  onUpdate: (index: number, step: ActionStep) => void;
  onRemove: (index: number) => void;
  onReorder: (from: number, to: number) => void;
}

const NAME_MAX = 64;

/** The current group's name and steps. */
export function ActionGroupEditor({ groupId, name, steps, onRename, onAdd, onUpdate, onRemove, onReorder }: ActionGroupEditorProps) {
  const t = useTranslate();
  return (
    <div className="flex min-h-0 flex-col gap-5">
      <NameField groupId={groupId} name={name} onRename={onRename} />
      <div className="flex flex-col gap-3">
        <div>
          <h3 className="text-sm font-semibold">{t('actions.steps-title')}</h3>
          <p className="text-xs text-ink-muted">{t('actions.steps-hint')}</p>
        </div>
        <StepList steps={steps} onAdd={onAdd} onUpdate={onUpdate} onRemove={onRemove} onReorder={onReorder} />
      </div>
    </div>
  );
}

/**
 * The group's name: Enter or leaving the field commits it, Escape restores it. A key typed into
 * a step's field leaves it alone.
 */
const NameField = memo(function NameField({ groupId, name, onRename }: Pick<ActionGroupEditorProps, 'groupId' | 'name' | 'onRename'>) {
  const t = useTranslate();
  const [text, setText] = useState(name);
  useEffect(() => setText(name), [groupId, name]);

  const commit = () => {
    const trimmed = text.trim();
    if (trimmed === '' || trimmed === name) {
      setText(name);
      return;
    }
    if (!onRename(trimmed)) {
      toast.error(t('actions.rename-fail-body'), { title: t('actions.rename-fail-title') });
      setText(name);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      // Escape undoes the typing; it does not close the dialog.
      event.preventDefault();
      event.stopPropagation();
      setText(name);
      const field = event.currentTarget;
      requestAnimationFrame(() => field.blur());
    }
  };

  return (
    <TextField value={text} onChange={setText} maxLength={NAME_MAX} onBlur={commit} className="max-w-md">
      <Label>{t('actions.name-label')}</Label>
      <Input placeholder={t('actions.name-placeholder')} onKeyDown={onKeyDown} />
    </TextField>
  );
});
