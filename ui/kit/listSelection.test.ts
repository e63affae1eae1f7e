import { describe, expect, it } from 'vitest';
import { clickInList, emptyListSelection, selectAllInList, type ListSelection } from './listSelection';

const order = ['a', 'b', 'c', 'd', 'e'];
const keys = (k: string) => ({ shiftKey: k.includes('shift'), ctrlKey: k.includes('ctrl'), metaKey: k.includes('meta') });
const sel = (ids: string[], anchor: string | null): ListSelection => ({ selected: new Set(ids), anchor });

describe('clickInList', () => {
  it.each([
    { name: 'plain click empties and anchors, left to the caller', from: sel(['a', 'b'], 'a'), id: 'c', k: '', ids: [], anchor: 'c', handled: false },
    { name: 'shift selects the range from the anchor, which stays', from: sel([], 'b'), id: 'd', k: 'shift', ids: ['b', 'c', 'd'], anchor: 'b', handled: true },
    { name: 'shift upwards', from: sel([], 'd'), id: 'b', k: 'shift', ids: ['b', 'c', 'd'], anchor: 'd', handled: true },
    { name: 'shift without an anchor selects the clicked id', from: emptyListSelection, id: 'c', k: 'shift', ids: ['c'], anchor: 'c', handled: true },
    { name: 'shift from an anchor that left the list', from: sel(['x'], 'x'), id: 'c', k: 'shift', ids: ['c'], anchor: 'c', handled: true },
    { name: 'ctrl adds and anchors', from: sel(['a'], 'a'), id: 'c', k: 'ctrl', ids: ['a', 'c'], anchor: 'c', handled: true },
    { name: 'cmd removes a selected id', from: sel(['a', 'c'], 'a'), id: 'c', k: 'meta', ids: ['a'], anchor: 'c', handled: true },
  ])('$name', ({ from, id, k, ids, anchor, handled }) => {
    const result = clickInList(from, id, keys(k), order);
    expect([[...result.selection.selected].sort(), result.selection.anchor, result.handled]).toEqual([ids, anchor, handled]);
  });

  it('select all anchors the last id', () => {
    expect(selectAllInList(order)).toEqual(sel(order, 'e'));
    expect(selectAllInList([])).toEqual(sel([], null));
  });
});
