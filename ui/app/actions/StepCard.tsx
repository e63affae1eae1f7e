import { useSortable } from '@dnd-kit/sortable';
import { useDraggableAttributes } from '../../kit/dragAccessibility';
import { memo, useState } from 'react';
import { Badge } from '../../kit/controls/Badge';
import { IconButton } from '../../kit/controls/Button';
import { Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { ChevronDownIcon, GripLinesIcon, TrashIcon } from '../../kit/icons';
import type { ActionStep } from './actionRules';
import { StepEditor } from './StepEditors';
import { stepSummary, typeKeys } from './stepSummary';

export interface StepCardProps {
  id: string;
  index: number;
  step: ActionStep;
  /** Called with the card's index, so that the same handlers serve every card. */
  onUpdate: (index: number, step: ActionStep) => void;
  onRemove: (index: number) => void;
}

/**
 * One step: drag handle, number, a header that opens its editor, and a delete button. Drawn
 * again only when its own step, place or handlers change: a key typed into one step's field
 * leaves the other cards alone.
 */
export const StepCard = memo(function StepCard({ id, index, step, onUpdate, onRemove }: StepCardProps) {
  const t = useTranslate();
  const attributes = useDraggableAttributes();
  const [open, setOpen] = useState(false);
  const { setNodeRef, attributes: dragAttributes, listeners, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id, data: { label: t('a11y.step-n', { n: index + 1 }) }, attributes });
  const summary = stepSummary(step, t);
  return (
    <li
      ref={setNodeRef}
      data-step={index}
      style={{
        transform: transform ? `translate3d(${Math.round(transform.x)}px, ${Math.round(transform.y)}px, 0)` : undefined,
        transition,
        opacity: isDragging ? 0.5 : undefined,
      }}
      className="relative rounded-xl border border-hairline-strong bg-panel"
    >
      <div className="flex items-center gap-2 px-2 py-1.5">
        <Tooltip content={t('actions.drag-handle')}>
          <button
            type="button"
            ref={setActivatorNodeRef}
            {...dragAttributes}
            {...listeners}
            aria-label={t('actions.drag-handle')}
            className="grid size-7 cursor-grab touch-none place-items-center rounded-md text-ink-muted hover:bg-hairline active:cursor-grabbing"
          >
            <GripLinesIcon size={15} />
          </button>
        </Tooltip>
        <Badge variant="muted" tabular>
          {index + 1}
        </Badge>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex min-w-0 flex-1 items-center gap-2 rounded-md px-1 py-1 text-left hover:bg-hairline"
        >
          <Badge variant="accent">{t(typeKeys[step.type])}</Badge>
          <span data-summary className="min-w-0 flex-1 truncate text-sm" title={summary}>
            {summary}
          </span>
          <ChevronDownIcon size={15} className={`shrink-0 text-ink-muted transition-transform ${open ? 'rotate-180' : ''}`} />
        </button>
        <Tooltip content={t('actions.delete-step')}>
          <IconButton aria-label={t('actions.delete-step')} onPress={() => onRemove(index)}>
            <TrashIcon size={15} />
          </IconButton>
        </Tooltip>
      </div>
      {open && (
        <div className="border-t border-hairline px-4 pt-3 pb-4">
          <StepEditor step={step} onChange={(next) => onUpdate(index, next)} />
        </div>
      )}
    </li>
  );
});
