import { useDraggable } from '@dnd-kit/core';
import { useDraggableAttributes } from '../../kit/dragAccessibility';
import type { MouseEvent, SyntheticEvent } from 'react';
import { Badge, type BadgeVariant } from '../../kit/controls/Badge';
import { useLiveControls, type RowControls } from '../../kit/controls/stillControls';
import { useTranslate } from '../../kit/i18n/translate';
import { ArrowRightIcon } from '../../kit/icons';
import type { FieldName } from '../../kit/records';
import { editorStore, fieldLabel, fieldType, typeColors, typeLabels, type FieldType, type TypeColor } from '../form';
import type { PushState } from './paneRules';

/** What a property row carries while it is dragged. */
export interface PropertyDragData {
  kind: 'property';
  /** What a screen reader calls the dragged property. */
  label?: string;
  fields: FieldName[];
  type: FieldType;
}

const badgeVariant: Record<TypeColor, BadgeVariant> = {
  accent: 'accent',
  warning: 'warn',
  danger: 'danger',
  success: 'success',
};

const stop = (event: SyntheticEvent) => event.stopPropagation();

/** The field's value when exactly one file is loaded; nothing otherwise. */
function SingleValue({ field, Tooltip }: { field: FieldName; Tooltip: RowControls['Tooltip'] }) {
  const single = editorStore((s) => s.originals.size === 1);
  const value = editorStore((s) => (field === 'rating' ? s.draft.rating : s.draft[field]));
  if (!single || value === null || value === '' || value === 0) return null;
  const text = typeof value === 'number' ? '★'.repeat(Math.max(0, Math.min(5, value))) : value;
  return (
    <Tooltip content={text} placement="bottom" wrap className="block min-w-0">
      <span className={`block truncate text-[11px] ${typeof value === 'number' ? 'tracking-wider text-amber' : 'text-ink-muted'}`}>
        {text}
      </span>
    </Tooltip>
  );
}

export interface PropertyRowProps {
  field: FieldName;
  /** The fields a drag of this row carries. */
  dragFields: FieldName[];
  active: boolean;
  inMultiSelection: boolean;
  push: PushState;
  onClick: (field: FieldName, event: MouseEvent) => void;
  onPush: (field: FieldName) => void;
}

/**
 * One property. It is drawn with still controls until the pointer or the focus first comes to
 * it: the pane's rows appear at the cost of their plain elements.
 */
export function PropertyRow({ field, dragFields, active, inMultiSelection, push, onClick, onPush }: PropertyRowProps) {
  const t = useTranslate();
  const {
    controls: { Tooltip, IconButton },
    wakeProps,
  } = useLiveControls();
  const type = fieldType(field);
  const label = fieldLabel(field);
  const data: PropertyDragData = { kind: 'property', label, fields: dragFields, type };
  const dragAttributes = useDraggableAttributes(true);
  const { setNodeRef, attributes, listeners, isDragging } = useDraggable({ id: `prop:${field}`, data, attributes: dragAttributes });
  const pushTip =
    push === 'no-group' ? t('properties.push-no-group') : push === 'enabled' ? t('properties.push-to-active') : t('properties.push-type-mismatch');

  const look = active
    ? 'bg-accent/10 ring-1 ring-accent/70'
    : inMultiSelection
      ? 'ring-1 ring-accent/35 bg-accent/[0.04]'
      : 'hover:bg-panel-2/70';

  return (
    <div
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      {...wakeProps}
      // Faded while its copy follows the pointer: the row is out of use until the drag ends.
      aria-disabled={isDragging || undefined}
      data-field={field}
      data-active={active || undefined}
      data-multi={inMultiSelection || undefined}
      onClick={(event) => onClick(field, event)}
      className={`group relative flex cursor-grab items-center gap-2 rounded-lg py-1 pr-1 pl-3 outline-none select-none focus-visible:ring-2 focus-visible:ring-accent ${look} ${isDragging ? 'opacity-40' : ''}`}
    >
      {active && <span aria-hidden className="absolute inset-y-1.5 left-0.5 w-[3px] rounded-full bg-accent" />}
      <span className="flex min-w-0 flex-1 flex-col">
        <Tooltip content={label} className="block min-w-0">
          <span className="block truncate text-[13px] font-medium">{label}</span>
        </Tooltip>
        <SingleValue field={field} Tooltip={Tooltip} />
      </span>
      <Badge variant={badgeVariant[typeColors[type]]} size="sm">
        {typeLabels[type]}
      </Badge>
      <span onClick={stop} onPointerDown={stop} onKeyDown={stop} className="flex">
        <Tooltip content={pushTip} placement="left">
          <IconButton
            aria-label={t('properties.push-aria')}
            data-push
            isDisabled={push !== 'enabled'}
            onPress={() => onPush(field)}
            className={`size-7 min-w-7 ${push === 'enabled' ? 'opacity-0 group-hover:opacity-100 focus-visible:opacity-100' : 'opacity-35'}`}
          >
            <ArrowRightIcon />
          </IconButton>
        </Tooltip>
      </span>
    </div>
  );
}
