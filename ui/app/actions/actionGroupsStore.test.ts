import { describe, expect, it } from 'vitest';
import { localeStore } from '../../kit/i18n/localeStore';
import { ACTION_GROUPS_STORAGE_KEY, actionGroupsStore, createActionGroupsStore } from './actionGroupsStore';

const state = () => actionGroupsStore.getState();
const names = () => state().groups.map((g) => g.name);
const stored = () => JSON.parse(window.localStorage.getItem(ACTION_GROUPS_STORAGE_KEY) ?? 'null');

describe('actionGroupsStore', () => {
  it('names groups uniquely, renames under the name rule and persists only the groups', () => {
    const a = state().createGroup('Tidy');
    const b = state().createGroup(' tidy ');
    expect(names()).toEqual(['Tidy', ' tidy  2']);
    expect(state().renameGroup(b, '  TIDY ')).toBe(false);
    expect(state().renameGroup(b, '   ')).toBe(false);
    expect(state().renameGroup('missing', 'x')).toBe(false);
    expect(state().renameGroup(b, '  Clean up ')).toBe(true);
    expect(state().renameGroup(a, 'TIDY')).toBe(true); // its own name in another case
    expect(names()).toEqual(['TIDY', 'Clean up']);
    expect(stored()).toEqual({ state: { groups: state().groups }, version: 0 });
  });

  it('duplicates with the suffix of the current language and copies the steps', () => {
    localeStore.getState().setLocale('en');
    const id = state().createGroup('Tidy');
    state().addAction(id, 'set');
    const copy = state().duplicateGroup(id)!;
    state().duplicateGroup(id);
    expect(names()).toEqual(['Tidy', 'Tidy (copy)', 'Tidy (copy) 2']);
    expect(state().duplicateGroup('missing')).toBeNull();
    const [source, duplicate] = state().groups;
    expect(duplicate!.id).toBe(copy);
    expect(duplicate!.actions).toEqual(source!.actions);
    expect(duplicate!.actions[0]).not.toBe(source!.actions[0]);
    localeStore.getState().setLocale('vi');
    state().duplicateGroup(id);
    expect(names()[3]).toBe('Tidy (sao chép)');
  });

  it('edits steps by index and ignores indexes out of range', () => {
    const id = state().createGroup('G');
    for (const type of ['set', 'replace', 'case'] as const) state().addAction(id, type);
    const types = () => state().groups[0]!.actions.map((s) => s.type);
    state().reorderActions(id, 2, 0);
    expect(types()).toEqual(['case', 'set', 'replace']);
    const before = state().groups;
    state().reorderActions(id, 0, 3);
    state().reorderActions(id, 1, 1);
    state().removeAction(id, -1);
    state().updateAction(id, 5, { type: 'set', field: 'year', value: '' });
    state().addAction('missing', 'set');
    expect(state().groups).toBe(before);
    state().updateAction(id, 1, { type: 'set', field: 'year', value: '%date:yyyy%' });
    state().removeAction(id, 0);
    expect(state().groups[0]!.actions).toEqual([
      { type: 'set', field: 'year', value: '%date:yyyy%' },
      { type: 'replace', field: 'title', search: '', replacement: '', useRegex: false, caseSensitive: false },
    ]);
    state().deleteGroups([]);
    expect(state().groups).toHaveLength(1);
    state().deleteGroups([id]);
    expect(state().groups).toEqual([]);
  });

  it('loads stored groups through the load rules', () => {
    window.localStorage.setItem(
      ACTION_GROUPS_STORAGE_KEY,
      JSON.stringify({
        state: { groups: [{ name: 'no id' }, { id: 'k', name: 'Kept', actions: [{ type: 'rename' }, { type: 'case', field: 'title', mode: 'upper' }] }] },
        version: 0,
      }),
    );
    expect(createActionGroupsStore().getState().groups).toEqual([
      { id: 'k', name: 'Kept', actions: [{ type: 'case', field: 'title', mode: 'upper' }] },
    ]);
    window.localStorage.setItem(ACTION_GROUPS_STORAGE_KEY, '{"state": {"groups": 5}, "version": 0}');
    expect(createActionGroupsStore().getState().groups).toEqual([]);
  });

  it('gives "a-" ids where the crypto facility has no UUIDs', () => {
    const original = crypto.randomUUID;
    Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      expect(state().createGroup('x')).toMatch(/^a-[0-9a-z]+-[0-9a-z]{1,6}$/);
    } finally {
      Object.defineProperty(crypto, 'randomUUID', { value: original, configurable: true });
    }
    expect(state().createGroup('y')).toMatch(/^[0-9a-f-]{36}$/);
  });
});
