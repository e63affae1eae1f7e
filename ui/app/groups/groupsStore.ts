import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { newId as newKitId, renamedList, uniqueName } from '../../kit/names';
import { persistedStorage } from '../../kit/persist';
import type { FieldName } from '../../kit/records';
import { currentSingleValue, fieldType, hasValue, type FieldType } from '../form';

export const GROUPS_STORAGE_KEY = 'korvel-groups-v1';

export interface PropertyGroup {
  id: string;
  name: string;
  /** The type of every member; null while the group is empty. */
  dataType: FieldType | null;
  memberIds: readonly FieldName[];
}

/** A number 0..5 for a stars group, a text for every other type. */
export type GroupValue = number | string;

/** A group as a preset keeps it: no id, its value or null. */
export interface SavedGroup {
  name: string;
  dataType: FieldType | null;
  memberIds: FieldName[];
  value: GroupValue | null;
}

export interface GroupPreset {
  id: string;
  name: string;
  /** Milliseconds since 1970. */
  createdAt: number;
  groups: SavedGroup[];
}

export interface GroupsState {
  groups: readonly PropertyGroup[];
  draftValues: Readonly<Record<string, GroupValue>>;
  presets: readonly GroupPreset[];
  /** The preset the current groups came from; any change to their layout forgets it. */
  activePresetId: string | null;

  createGroup: (name: string, dataType?: FieldType | null) => string;
  /** False for an empty name or one another group has already. */
  renameGroup: (id: string, name: string) => boolean;
  deleteGroup: (id: string) => void;
  deleteGroups: (ids: readonly string[]) => void;
  /** Adds the field to the group, taking it out of any other group; false on a type conflict. */
  addMember: (groupId: string, field: FieldName) => boolean;
  /** Adds fields of one type; false when they differ among themselves or from the group. */
  addMembers: (groupId: string, fields: readonly FieldName[]) => boolean;
  removeMember: (groupId: string, field: FieldName) => void;
  /** Moves the source's members and value into the target and removes the source. */
  mergeGroups: (sourceId: string, targetId: string) => boolean;
  /** One new group per ungrouped field; the number of groups made. */
  splitFieldsIntoGroups: (fields: readonly FieldName[], label: (field: FieldName) => string) => number;
  assignedFields: () => ReadonlySet<FieldName>;
  setDraftValue: (groupId: string, value: GroupValue) => void;
  /** False for an empty name or when no group has members; a taken name gets a number. */
  savePreset: (name: string) => boolean;
  loadPreset: (presetId: string) => void;
  deletePreset: (presetId: string) => void;
  deletePresets: (presetIds: readonly string[]) => void;
}

export { nameKey, uniqueName } from '../../kit/names';

/** A random UUID, or "g-" with the time and random characters where the webview has none. */
export function newId(): string {
  return newKitId('g-');
}

/** The group's value test for a run: any number counts, 0 included; a text when not blank. */
export function hasGroupValue(value: GroupValue | null | undefined): boolean {
  if (value === null || value === undefined) return false;
  if (typeof value === 'number') return true;
  return value.trim() !== '';
}

/** Every field that some group holds. */
export function assignedFields(groups: readonly PropertyGroup[]): ReadonlySet<FieldName> {
  return new Set(groups.flatMap((g) => g.memberIds));
}

/** The field's value in the one loaded file, when it counts as a value. */
function seedValue(field: FieldName): GroupValue | null {
  const value = currentSingleValue(field);
  return value !== null && hasValue(value) ? value : null;
}

function withoutKeys<V>(map: Readonly<Record<string, V>>, keys: Iterable<string>): Record<string, V> {
  const next = { ...map };
  for (const key of keys) delete next[key];
  return next;
}

/** The group without the field; an emptied group has no type again. */
function withoutMember(group: PropertyGroup, field: FieldName): PropertyGroup {
  if (!group.memberIds.includes(field)) return group;
  const memberIds = group.memberIds.filter((m) => m !== field);
  return { ...group, memberIds, dataType: memberIds.length === 0 ? null : group.dataType };
}

function storedPresets(stored: unknown): GroupPreset[] | undefined {
  const presets: unknown = typeof stored === 'object' && stored !== null ? Reflect.get(stored, 'presets') : undefined;
  return Array.isArray(presets) ? (presets as GroupPreset[]) : undefined;
}

export function createGroupsStore() {
  return create<GroupsState>()(
    persist(
      (set, get) => ({
        groups: [],
        draftValues: {},
        presets: [],
        activePresetId: null,

        createGroup: (name, dataType = null) => {
          const id = newId();
          set((state) => ({
            groups: [...state.groups, { id, name: uniqueName(state.groups, name), dataType, memberIds: [] }],
            activePresetId: null,
          }));
          return id;
        },

        renameGroup: (id, name) => {
          const groups = renamedList(get().groups, id, name);
          if (!groups) return false;
          set({ groups });
          return true;
        },

        deleteGroup: (id) =>
          set((state) => ({
            groups: state.groups.filter((g) => g.id !== id),
            draftValues: withoutKeys(state.draftValues, [id]),
            activePresetId: null,
          })),

        deleteGroups: (ids) => {
          if (ids.length === 0) return;
          const gone = new Set(ids);
          set((state) => ({
            groups: state.groups.filter((g) => !gone.has(g.id)),
            draftValues: withoutKeys(state.draftValues, gone),
            activePresetId: null,
          }));
        },

        addMember: (groupId, field) => {
          const group = get().groups.find((g) => g.id === groupId);
          if (!group) return false;
          const type = fieldType(field);
          if (group.dataType !== null && group.dataType !== type) return false;
          if (group.memberIds.includes(field)) return true;
          set((state) => ({
            activePresetId: null,
            groups: state.groups.map((g) =>
              g.id === groupId ? { ...g, dataType: g.dataType ?? type, memberIds: [...g.memberIds, field] } : withoutMember(g, field),
            ),
          }));
          if (!Object.hasOwn(get().draftValues, groupId)) {
            const value = seedValue(field);
            if (value !== null) set((state) => ({ draftValues: { ...state.draftValues, [groupId]: value } }));
          }
          return true;
        },

        addMembers: (groupId, fields) => {
          if (fields.length === 0) return true;
          const group = get().groups.find((g) => g.id === groupId);
          if (!group) return false;
          const type = fieldType(fields[0]!);
          if (fields.some((f) => fieldType(f) !== type)) return false;
          if (group.dataType !== null && group.dataType !== type) return false;
          let all = true;
          for (const field of fields) all = get().addMember(groupId, field) && all;
          return all;
        },

        removeMember: (groupId, field) =>
          set((state) => ({
            groups: state.groups.map((g) => (g.id === groupId ? withoutMember(g, field) : g)),
            activePresetId: null,
          })),

        mergeGroups: (sourceId, targetId) => {
          if (sourceId === targetId) return false;
          const { groups, draftValues } = get();
          const source = groups.find((g) => g.id === sourceId);
          const target = groups.find((g) => g.id === targetId);
          if (!source || !target) return false;
          if (source.dataType !== null && target.dataType !== null && source.dataType !== target.dataType) return false;
          const merged: PropertyGroup = {
            ...target,
            memberIds: [...target.memberIds, ...source.memberIds.filter((m) => !target.memberIds.includes(m))],
            dataType: target.dataType ?? source.dataType,
          };
          const values = withoutKeys(draftValues, [sourceId]);
          if (!Object.hasOwn(draftValues, targetId) && Object.hasOwn(draftValues, sourceId)) values[targetId] = draftValues[sourceId]!;
          set({
            groups: groups.filter((g) => g.id !== sourceId).map((g) => (g.id === targetId ? merged : g)),
            draftValues: values,
            activePresetId: null,
          });
          return true;
        },

        splitFieldsIntoGroups: (fields, label) => {
          if (fields.length === 0) return 0;
          const { groups } = get();
          const assigned = assignedFields(groups);
          const kept = fields.filter((f) => !assigned.has(f));
          if (kept.length === 0) return 0;
          const made: PropertyGroup[] = [];
          const values: Record<string, GroupValue> = {};
          for (const field of kept) {
            const id = newId();
            made.push({ id, name: uniqueName([...groups, ...made], label(field)), dataType: fieldType(field), memberIds: [field] });
            const value = seedValue(field);
            if (value !== null) values[id] = value;
          }
          set((state) => ({
            groups: [...state.groups, ...made],
            draftValues: { ...state.draftValues, ...values },
            activePresetId: null,
          }));
          return made.length;
        },

        assignedFields: () => assignedFields(get().groups),

        setDraftValue: (groupId, value) => set((state) => ({ draftValues: { ...state.draftValues, [groupId]: value } })),

        savePreset: (name) => {
          const trimmed = name.trim();
          if (trimmed === '') return false;
          const { groups, draftValues, presets } = get();
          const saved: SavedGroup[] = groups
            .filter((g) => g.memberIds.length > 0)
            .map((g) => ({
              name: g.name,
              dataType: g.dataType,
              memberIds: [...g.memberIds],
              value: Object.hasOwn(draftValues, g.id) ? draftValues[g.id]! : null,
            }));
          if (saved.length === 0) return false;
          const preset: GroupPreset = { id: newId(), name: uniqueName(presets, trimmed), createdAt: Date.now(), groups: saved };
          set({ presets: [...presets, preset], activePresetId: preset.id });
          return true;
        },

        loadPreset: (presetId) => {
          const preset = get().presets.find((p) => p.id === presetId);
          if (!preset) return;
          const groups: PropertyGroup[] = [];
          const values: Record<string, GroupValue> = {};
          for (const saved of preset.groups) {
            const id = newId();
            groups.push({ id, name: saved.name, dataType: saved.dataType, memberIds: [...saved.memberIds] });
            if (saved.value !== null && saved.value !== undefined) values[id] = saved.value;
          }
          set({ groups, draftValues: values, activePresetId: presetId });
        },

        deletePreset: (presetId) =>
          set((state) => ({
            presets: state.presets.filter((p) => p.id !== presetId),
            activePresetId: state.activePresetId === presetId ? null : state.activePresetId,
          })),

        deletePresets: (presetIds) => {
          if (presetIds.length === 0) return;
          const gone = new Set(presetIds);
          set((state) => ({
            presets: state.presets.filter((p) => !gone.has(p.id)),
            activePresetId: state.activePresetId !== null && gone.has(state.activePresetId) ? null : state.activePresetId,
          }));
        },
      }),
      {
        name: GROUPS_STORAGE_KEY,
        version: 0,
        storage: persistedStorage,
        // Groups and their values live only while the program runs; presets are kept.
        partialize: (state) => ({ presets: state.presets }),
        merge: (stored, current) => {
          const presets = storedPresets(stored);
          return presets ? { ...current, presets } : current;
        },
      },
    ),
  );
}

export const groupsStore = createGroupsStore();
