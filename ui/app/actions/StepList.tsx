import { closestCenter, DndContext, KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { Dropdown } from '@heroui/react';
import { memo, useMemo } from 'react';
import { Button } from '../../kit/controls/Button';
import { useDragAccessibility } from '../../kit/dragAccessibility';
import { useTranslate } from '../../kit/i18n/translate';
import { ChevronDownIcon, PlusIcon } from '../../kit/icons';
import { actionTypes, type ActionStep, type ActionType } from './actionRules';
import { StepCard } from './StepCard';
import { typeKeys } from './stepSummary';

export interface StepListProps {
  steps: readonly ActionStep[];
  onAdd: (type: ActionType) => void;
  onUpdate: (index: number, step: ActionStep) => void;
  onRemove: (index: number) => void;
  onReorder: (from: number, to: number) => void;
}

const stepId = (index: number) => `act-${index}`;
// The same options from one render to the next keep the same sensors, so that the cards' drag
// hooks are not woken by every change of a step.
const pointerOptions = { activationConstraint: { distance: 4 } };
const keyboardOptions = { coordinateGetter: sortableKeyboardCoordinates };
const indexOf = (id: unknown) => (typeof id === 'string' && id.startsWith('act-') ? Number(id.slice(4)) : -1);

/**
 * The steps as a sortable list, with the menu that adds one. Drawn again only when its steps or
 * handlers change: a key typed into the group's name leaves it alone.
 */
export const StepList = memo(function StepList({ steps, onAdd, onUpdate, onRemove, onReorder }: StepListProps) {
  const t = useTranslate();
  const sensors = useSensors(useSensor(PointerSensor, pointerOptions), useSensor(KeyboardSensor, keyboardOptions));
  const dragAccessibility = useDragAccessibility();
  // The same ids while the number of steps stays: the sortable list then leaves the cards whose
  // step did not change alone.
  const count = steps.length;
  const ids = useMemo(() => Array.from({ length: count }, (_, i) => stepId(i)), [count]);
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || over.id === active.id) return;
    onReorder(indexOf(active.id), indexOf(over.id));
  };
  return (
    <div className="flex flex-col gap-3">
      {steps.length === 0 ? (
        <p className="rounded-xl border border-dashed border-hairline-strong px-4 py-6 text-center text-sm text-ink-muted">
          {t('actions.no-steps-yet')}
        </p>
      ) : (
        <DndContext sensors={sensors} accessibility={dragAccessibility} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={ids} strategy={verticalListSortingStrategy}>
            <ol className="flex flex-col gap-2" aria-label={t('actions.steps-title')}>
              {steps.map((step, index) => (
                <StepCard
                  key={ids[index]}
                  id={ids[index]!}
                  index={index}
                  step={step}
                  onUpdate={onUpdate}
                  onRemove={onRemove}
                />
              ))}
            </ol>
          </SortableContext>
        </DndContext>
      )}
      <div className="flex items-center gap-3">
        <AddStepMenu onAdd={onAdd} />
        <span className="text-xs text-ink-muted tabular-nums">{t('actions.step-count', { n: steps.length })}</span>
      </div>
    </div>
  );
});

/** The menu that adds a step of a chosen type. */
const AddStepMenu = memo(function AddStepMenu({ onAdd }: { onAdd: (type: ActionType) => void }) {
  const t = useTranslate();
  return (
    <Dropdown>
      <Button variant="outline">
        <PlusIcon size={15} />
        {t('actions.add-step')}
        <ChevronDownIcon size={14} />
      </Button>
      <Dropdown.Popover placement="bottom start">
        <Dropdown.Menu aria-label={t('actions.add-step')} onAction={(key) => onAdd(String(key) as ActionType)}>
          {actionTypes.map((type) => (
            <Dropdown.Item key={type} id={type} textValue={t(typeKeys[type])}>
              {t(typeKeys[type])}
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
});
