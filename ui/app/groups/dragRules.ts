// What a drag carries, and what a drop into the groups pane does.
import { toast } from '../../kit/controls/toast';
import { translate } from '../../kit/i18n/translate';
import type { FieldName } from '../../kit/records';
import { editorStore, fieldLabel, type FieldType } from '../form';
import { groupsStore } from './groupsStore';

export const NEW_GROUP_TARGET_ID = 'group:__new__';
export const groupTargetId = (groupId: string) => `group:${groupId}`;
export const groupSourceId = (groupId: string) => `group-drag:${groupId}`;

/** Data of a group card as a drop target. */
export interface GroupTargetData {
  kind: 'group';
  groupId: string;
  dataType: FieldType | null;
}

/** Data of a group card's header as a drag source. */
export interface GroupSourceData {
  kind: 'group-source';
  groupId: string;
  dataType: FieldType | null;
}

export interface NewGroupTargetData {
  kind: 'new-group';
}

/** The drag under way, as the pane and the overlay see it. */
export type ActiveDrag =
  | { kind: 'property'; fields: FieldName[]; type: FieldType }
  | { kind: 'group'; sourceGroupId: string; dataType: FieldType | null };

const kindOf = (data: unknown): unknown => (typeof data === 'object' && data !== null ? Reflect.get(data, 'kind') : undefined);

/** The drag a source's data starts; null for anything that is not ours. */
export function dragFromSource(data: unknown): ActiveDrag | null {
  const kind = kindOf(data);
  if (kind === 'property') {
    const { fields, type } = data as { fields: FieldName[]; type: FieldType };
    return { kind: 'property', fields: [...fields], type };
  }
  if (kind === 'group-source') {
    const { groupId, dataType } = data as GroupSourceData;
    return { kind: 'group', sourceGroupId: groupId, dataType: dataType ?? null };
  }
  return null;
}

/** The type a card compares with the drag: the property's, or the dragged group's. */
export function draggedType(drag: ActiveDrag | null): FieldType | null {
  if (!drag) return null;
  return drag.kind === 'property' ? drag.type : drag.dataType;
}

/** A dragged type fits a card when either is untyped or both are the same. */
export function typeFits(dragged: FieldType | null, card: FieldType | null): boolean {
  return dragged === null || card === null || dragged === card;
}

/** Applies a drop of the drag on the target's data (none when dropped outside every target). */
export function dropOnTarget(drag: ActiveDrag | null, target: unknown): void {
  if (!drag || target === null || target === undefined) return;
  const kind = kindOf(target);
  const groups = groupsStore.getState();

  if (drag.kind === 'group') {
    if (kind !== 'group') return;
    const { groupId } = target as GroupTargetData;
    if (groupId === drag.sourceGroupId) return;
    if (groups.mergeGroups(drag.sourceGroupId, groupId)) editorStore.getState().selectGroup(groupId);
    else toast.error(translate('group-card.drop-type-mismatch'));
    return;
  }

  if (kind === 'new-group') {
    const id = groups.createGroup(translate('new-group.default-name'), drag.type);
    if (groupsStore.getState().addMembers(id, drag.fields)) {
      editorStore.getState().selectGroup(id);
      toast.success(
        drag.fields.length === 1
          ? translate('new-group.created-single', { label: fieldLabel(drag.fields[0]!) })
          : translate('new-group.created-multi', { n: drag.fields.length }),
      );
    } else {
      groupsStore.getState().deleteGroup(id);
      toast.error(translate('new-group.type-mismatch'));
    }
    return;
  }

  if (kind === 'group') {
    const { groupId } = target as GroupTargetData;
    if (groups.addMembers(groupId, drag.fields)) editorStore.getState().selectGroup(groupId);
    else toast.error(translate('group-card.drop-type-mismatch'));
  }
}
