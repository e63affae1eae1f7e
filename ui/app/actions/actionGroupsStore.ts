import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { translate } from '../../kit/i18n/translate';
import { newId, renamedList, uniqueName } from '../../kit/names';
import { persistedStorage } from '../../kit/persist';
import { defaultAction, sanitizeActionGroups, type ActionGroup, type ActionStep, type ActionType } from './actionRules';

export const ACTION_GROUPS_STORAGE_KEY = 'korvel-action-groups-v1';

export interface ActionGroupsState {
  groups: ActionGroup[];
  createGroup: (name: string) => string;
  renameGroup: (id: string, name: string) => boolean;
  deleteGroup: (id: string) => void;
  deleteGroups: (ids: readonly string[]) => void;
  duplicateGroup: (id: string) => string | null;
  addAction: (groupId: string, type: ActionType) => void;
  removeAction: (groupId: string, index: number) => void;
  updateAction: (groupId: string, index: number, step: ActionStep) => void;
  reorderActions: (groupId: string, from: number, to: number) => void;
}

const inRange = (list: readonly unknown[], index: number) => Number.isInteger(index) && index >= 0 && index < list.length;

export function createActionGroupsStore() {
  return create<ActionGroupsState>()(
    persist(
      (set, get) => {
        const changeSteps = (groupId: string, change: (steps: ActionStep[]) => ActionStep[] | null) =>
          set((state) => {
            let changed = false;
            const groups = state.groups.map((group) => {
              if (group.id !== groupId) return group;
              const actions = change(group.actions);
              if (!actions) return group;
              changed = true;
              return { ...group, actions };
            });
            return changed ? { groups } : state;
          });

        return {
          groups: [],

          createGroup: (name) => {
            const id = newId('a-');
            set((state) => ({ groups: [...state.groups, { id, name: uniqueName(state.groups, name), actions: [] }] }));
            return id;
          },

          renameGroup: (id, name) => {
            const groups = renamedList(get().groups, id, name);
            if (!groups) return false;
            set({ groups });
            return true;
          },

          deleteGroup: (id) => set((state) => ({ groups: state.groups.filter((g) => g.id !== id) })),

          deleteGroups: (ids) => {
            if (ids.length === 0) return;
            const gone = new Set(ids);
            set((state) => ({ groups: state.groups.filter((g) => !gone.has(g.id)) }));
          },

          duplicateGroup: (id) => {
            const source = get().groups.find((g) => g.id === id);
            if (!source) return null;
            const copyId = newId('a-');
            set((state) => ({
              groups: [
                ...state.groups,
                {
                  id: copyId,
                  name: uniqueName(state.groups, source.name + translate('actions.duplicate-suffix')),
                  actions: source.actions.map((step) => ({ ...step })),
                },
              ],
            }));
            return copyId;
          },

          addAction: (groupId, type) => changeSteps(groupId, (steps) => [...steps, defaultAction(type)]),

          removeAction: (groupId, index) =>
            changeSteps(groupId, (steps) => (inRange(steps, index) ? steps.filter((_, i) => i !== index) : null)),

          updateAction: (groupId, index, step) =>
            changeSteps(groupId, (steps) => (inRange(steps, index) ? steps.map((s, i) => (i === index ? step : s)) : null)),

          reorderActions: (groupId, from, to) =>
            changeSteps(groupId, (steps) => {
              if (!inRange(steps, from) || !inRange(steps, to) || from === to) return null;
              const next = [...steps];
              const [moved] = next.splice(from, 1);
              next.splice(to, 0, moved!);
              return next;
            }),
        };
      },
      {
        name: ACTION_GROUPS_STORAGE_KEY,
        version: 0,
        storage: persistedStorage,
        partialize: (state) => ({ groups: state.groups }),
        // Stored groups pass the load rules; what breaks them is dropped silently.
        merge: (stored, current) => {
          const groups: unknown = typeof stored === 'object' && stored !== null ? Reflect.get(stored, 'groups') : undefined;
          return { ...current, groups: sanitizeActionGroups(groups) };
        },
      },
    ),
  );
}

export const actionGroupsStore = createActionGroupsStore();
