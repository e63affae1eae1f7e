import { useDraggable, useDroppable } from '@dnd-kit/core';
import { Input } from '@heroui/react';
import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type SyntheticEvent } from 'react';
import { Badge, type BadgeVariant } from '../../kit/controls/Badge';
import { useDraggableAttributes } from '../../kit/dragAccessibility';
import { Button, IconButton } from '../../kit/controls/Button';
import { toast } from '../../kit/controls/toast';
import { Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { TrashIcon, XIcon } from '../../kit/icons';
import type { FieldName } from '../../kit/records';
import { editorStore, fieldLabel, typeColors, typeLabels, type FieldType, type TypeColor } from '../form';
import { groupSourceId, groupTargetId, typeFits, type GroupSourceData, type GroupTargetData } from './dragRules';
import { groupsStore, type GroupValue, type PropertyGroup } from './groupsStore';
import { GroupValueEditor } from './GroupValueEditor';

export const GROUP_NAME_MAX = 64;

const badgeVariant: Record<TypeColor, BadgeVariant> = { accent: 'accent', warning: 'warn', danger: 'danger', success: 'success' };

const stop = (event: SyntheticEvent) => event.stopPropagation();
/** Presses and keys on a control inside the header belong to the control, not to the drag handle. */
const ownInput = { onPointerDown: stop, onKeyDown: stop };

/** The drag as a card sees it. */
export interface CardDrag {
  /** The type of the dragged property or group; null when the dragged group is untyped. */
  type: FieldType | null;
  /** Set for a group drag. */
  sourceGroupId: string | null;
}

function MemberChip({ groupId, field }: { groupId: string; field: FieldName }) {
  const t = useTranslate();
  const label = fieldLabel(field);
  return (
    <span className="group/chip inline-flex max-w-full items-center gap-0.5 rounded-md border border-hairline-strong bg-panel-2/60 py-0.5 pr-0.5 pl-2 text-xs">
      <Tooltip content={label} className="block min-w-0">
        <span className="block max-w-[140px] truncate">{label}</span>
      </Tooltip>
      <span onClick={stop} onPointerDown={stop} className="flex">
        <Tooltip content={t('member-chip.remove-tip')}>
          <IconButton
            aria-label={t('member-chip.remove-aria', { label })}
            onPress={() => groupsStore.getState().removeMember(groupId, field)}
            className="size-5 min-w-5 opacity-0 group-hover/chip:opacity-100 focus-visible:opacity-100"
          >
            <XIcon size={12} />
          </IconButton>
        </Tooltip>
      </span>
    </span>
  );
}

/** The group's name; a click turns it into a field that commits on Enter or when left. */
function GroupName({ group }: { group: PropertyGroup }) {
  const t = useTranslate();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(group.name);
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);

  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const start = () => {
    done.current = false;
    setText(group.name);
    setEditing(true);
  };
  const commit = () => {
    if (done.current) return;
    done.current = true;
    setEditing(false);
    const trimmed = text.trim();
    if (trimmed === '' || trimmed === group.name) return;
    if (!groupsStore.getState().renameGroup(group.id, trimmed))
      toast.error(t('group-card.rename-fail-body'), { title: t('group-card.rename-fail-title') });
  };
  const cancel = () => {
    done.current = true;
    setEditing(false);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Enter') commit();
    else if (event.key === 'Escape') cancel();
  };

  if (editing)
    return (
      <Input
        ref={input}
        aria-label={t('group-card.rename-tip')}
        value={text}
        maxLength={GROUP_NAME_MAX}
        autoFocus
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={onKeyDown}
        onPointerDown={stop}
        onClick={stop}
        className="h-7 min-w-0 flex-1 text-sm font-semibold"
      />
    );
  return (
    <span {...ownInput} onClick={stop} className="flex min-w-0">
      <Tooltip content={t('group-card.rename-tip')} className="flex min-w-0">
        <Button variant="ghost" size="sm" onPress={start} className="h-7 min-w-0 justify-start px-1.5 text-sm font-semibold">
          <span className="truncate">{group.name}</span>
        </Button>
      </Tooltip>
    </span>
  );
}

/**
 * The card's value editor. It alone follows the group's value, so a key typed into it redraws
 * the field and not the card around it; its clicks and keys stay out of the card's selection.
 */
const CardValue = memo(function CardValue({ groupId, type, label }: { groupId: string; type: FieldType; label: string }) {
  const value = groupsStore((s) => (Object.hasOwn(s.draftValues, groupId) ? s.draftValues[groupId] : undefined));
  const onChange = useCallback((next: GroupValue) => groupsStore.getState().setDraftValue(groupId, next), [groupId]);
  return (
    <div onClick={stop} onKeyDown={stop}>
      <GroupValueEditor type={type} value={value} label={label} onChange={onChange} />
    </div>
  );
});

export interface GroupCardProps {
  group: PropertyGroup;
  drag: CardDrag | null;
  inSelection: boolean;
  onClick: (id: string, event: MouseEvent) => void;
}

export function GroupCard({ group, drag, inSelection, onClick }: GroupCardProps) {
  const t = useTranslate();
  const active = editorStore((s) => s.selectionMode === 'group' && s.activeGroupId === group.id);
  const targetData: GroupTargetData = { kind: 'group', groupId: group.id, dataType: group.dataType };
  const sourceData: GroupSourceData = { kind: 'group-source', groupId: group.id, dataType: group.dataType };
  const dragAttributes = useDraggableAttributes(true);
  const { setNodeRef: setDropRef, isOver } = useDroppable({ id: groupTargetId(group.id), data: { ...targetData, label: group.name } });
  const { setNodeRef: setDragRef, attributes, listeners, isDragging } = useDraggable({
    id: groupSourceId(group.id),
    data: { ...sourceData, label: group.name },
    attributes: dragAttributes,
  });

  const fits = drag !== null && typeFits(drag.type, group.dataType);
  const otherGroupDrag = drag !== null && drag.sourceGroupId !== null && drag.sourceGroupId !== group.id;
  const frame = isDragging
    ? 'scale-95 opacity-40 border-hairline-strong'
    : isOver && drag !== null && drag.sourceGroupId !== group.id
      ? fits
        ? 'scale-[1.015] border-accent ring-2 ring-accent/60'
        : 'border-danger/60'
      : active || inSelection
        ? 'border-accent bg-accent/[0.06]'
        : otherGroupDrag && fits
          ? 'border-accent/40'
          : 'border-hairline-strong';

  return (
    <div
      ref={setDropRef}
      role="group"
      aria-label={group.name}
      // Faded while its copy follows the pointer: the card is out of use until the drag ends.
      aria-disabled={isDragging || undefined}
      data-group-id={group.id}
      data-active={active || undefined}
      data-selected={inSelection || undefined}
      data-drop={isOver ? (fits ? 'fits' : 'mismatch') : undefined}
      onClick={(event) => onClick(group.id, event)}
      className={`flex flex-col gap-2 rounded-xl border bg-panel p-2.5 transition-[transform,opacity,border-color] duration-150 ${frame}`}
    >
      <div ref={setDragRef} {...attributes} {...listeners} className="flex cursor-grab items-center gap-1.5 outline-none focus-visible:ring-2 focus-visible:ring-accent rounded-md">
        <GroupName group={group} />
        {group.dataType !== null && (
          <Badge variant={badgeVariant[typeColors[group.dataType]]} size="sm">
            {typeLabels[group.dataType]}
          </Badge>
        )}
        <span className="text-xs text-ink-muted tabular-nums">{group.memberIds.length}</span>
        <span {...ownInput} onClick={stop} className="ml-auto flex">
          <Tooltip content={t('group-card.delete')}>
            <IconButton aria-label={t('group-card.delete')} onPress={() => groupsStore.getState().deleteGroup(group.id)} className="size-7 min-w-7">
              <TrashIcon size={14} />
            </IconButton>
          </Tooltip>
        </span>
      </div>
      {group.memberIds.length > 0 ? (
        <div className="flex flex-wrap gap-1">
          {group.memberIds.map((field) => (
            <MemberChip key={field} groupId={group.id} field={field} />
          ))}
        </div>
      ) : (
        <div className="rounded-lg border border-dashed border-line-strong px-2 py-2.5 text-center text-xs text-ink-muted">
          {t('group-card.empty-members')}
        </div>
      )}
      {group.dataType !== null && <CardValue groupId={group.id} type={group.dataType} label={group.name} />}
    </div>
  );
}
