import { create } from 'zustand';
import type { FieldName } from '../../kit/records';
import { currentSingleValue } from '../form/editorStore';
import { fieldType, type FieldType } from '../form/fieldDefs';
import { hasValue } from '../form/formRules';

export interface PropertyGroup {
  id: string;
  name: string;
  /** The type of every member; null while the group is empty. */
  dataType: FieldType | null;
  memberIds: readonly FieldName[];
}

/** A number 0..5 for a stars group, a text for every other type. */
export type GroupValue = number | string;

export interface GroupsState {
  groups: readonly PropertyGroup[];
  draftValues: Readonly<Record<string, GroupValue>>;
  activePresetId: string | null;
  /** Adds the field to the group, taking it out of any other group; false on a type conflict. */
  addMember: (groupId: string, field: FieldName) => boolean;
}

export const groupsStore = create<GroupsState>()((set, get) => ({
  groups: [],
  draftValues: {},
  activePresetId: null,

  addMember: (groupId, field) => {
    const group = get().groups.find((g) => g.id === groupId);
    if (!group) return false;
    const type = fieldType(field);
    if (group.dataType !== null && group.dataType !== type) return false;
    if (group.memberIds.includes(field)) return true;
    set((state) => ({
      activePresetId: null,
      groups: state.groups.map((g) => {
        if (g.id === groupId) return { ...g, dataType: g.dataType ?? type, memberIds: [...g.memberIds, field] };
        if (!g.memberIds.includes(field)) return g;
        const memberIds = g.memberIds.filter((m) => m !== field);
        return { ...g, memberIds, dataType: memberIds.length === 0 ? null : g.dataType };
      }),
    }));
    if (!Object.hasOwn(get().draftValues, groupId)) {
      const value = currentSingleValue(field);
      if (value !== null && hasValue(value)) set((state) => ({ draftValues: { ...state.draftValues, [groupId]: value } }));
    }
    return true;
  },
}));

/** Every field that some group holds. */
export function assignedFields(groups: readonly PropertyGroup[]): ReadonlySet<FieldName> {
  return new Set(groups.flatMap((g) => g.memberIds));
}
