import { describe, expect, it } from 'vitest';
import type { FieldName } from '../../kit/records';
import type { PropertyGroup } from '../groups';
import { clickRow, draggedFields, noPaneSelection, pruneSelection, pushState, rowAfterPush, steppedField, type ClickKeys, type PaneSelection } from './paneRules';

const order: FieldName[] = ['title', 'subtitle', 'rating', 'tags', 'comments', 'genre'];
const plain: ClickKeys = { shiftKey: false, ctrlKey: false, metaKey: false };
const shift = { ...plain, shiftKey: true };
const ctrl = { ...plain, ctrlKey: true };
const cmd = { ...plain, metaKey: true };

function clicks(...steps: [FieldName, ClickKeys][]): { selection: PaneSelection; selected: FieldName[] } {
  let selection = noPaneSelection;
  const selected: FieldName[] = [];
  for (const [field, keys] of steps) {
    const result = clickRow(selection, field, keys, order);
    selection = result.selection;
    if (result.selectProperty) selected.push(field);
  }
  return { selection, selected };
}

describe('clickRow', () => {
  it.each<[string, [FieldName, ClickKeys][], FieldName[], FieldName | null, FieldName[]]>([
    ['a plain click selects the property alone', [['rating', plain]], ['rating'], 'rating', ['rating']],
    ['shift selects the range from the last click, both ways', [['tags', plain], ['subtitle', shift]], ['subtitle', 'rating', 'tags'], 'tags', ['tags']],
    ['shift without an earlier click is a plain click', [['rating', shift]], ['rating'], 'rating', ['rating']],
    ['shift and ctrl without an earlier click toggle', [['rating', { ...shift, ctrlKey: true }]], ['rating'], 'rating', []],
    ['ctrl toggles and becomes the last click', [['title', plain], ['genre', ctrl], ['comments', cmd]], ['title', 'genre', 'comments'], 'comments', ['title']],
    ['ctrl twice on a row leaves it out', [['title', ctrl], ['title', ctrl]], [], 'title', []],
    ['shift after ctrl spans from the ctrl click', [['title', plain], ['rating', ctrl], ['comments', shift]], ['rating', 'tags', 'comments'], 'rating', ['title']],
  ])('%s', (_, steps, selected, last, properties) => {
    const result = clicks(...steps);
    expect(result.selection).toEqual({ selected, lastClicked: last });
    expect(result.selected).toEqual(properties);
  });

  it('shift changes nothing when the last clicked row has left the pane', () => {
    const selection: PaneSelection = { selected: ['title'], lastClicked: 'year' };
    expect(clickRow(selection, 'genre', shift, order)).toEqual({ selection, selectProperty: false });
  });
});

describe('pruneSelection and draggedFields', () => {
  it('drops fields that joined a group and keeps the same object when none did', () => {
    const selection: PaneSelection = { selected: ['title', 'year', 'genre'], lastClicked: 'genre' };
    expect(pruneSelection(selection, order)).toEqual({ selected: ['title', 'genre'], lastClicked: 'genre' });
    const kept: PaneSelection = { selected: ['title'], lastClicked: null };
    expect(pruneSelection(kept, order)).toBe(kept);
  });

  it.each<[FieldName, FieldName[], FieldName[]]>([
    ['genre', ['genre', 'title', 'rating'], ['genre', 'title']],
    ['title', ['genre'], ['title']],
    ['rating', ['genre', 'rating', 'title'], ['rating']],
    ['title', ['title'], ['title']],
    ['title', ['title', 'year'], ['title']],
  ])('%s with %j drags %j', (field, selected, dragged) => {
    expect(draggedFields(field, selected, order)).toEqual(dragged);
  });
});

describe('pushState', () => {
  const group = (dataType: PropertyGroup['dataType']): PropertyGroup => ({ id: 'g', name: 'G', dataType, memberIds: [] });
  it.each<[PropertyGroup | undefined, FieldName, ReturnType<typeof pushState>]>([
    [undefined, 'title', 'no-group'],
    [group(null), 'rating', 'enabled'],
    [group('text'), 'title', 'enabled'],
    [group('number'), 'beats_per_minute', 'enabled'],
    [group('text'), 'year', 'mismatch'],
  ])('%j and %s: %s', (active, field, state) => {
    expect(pushState(field, active)).toBe(state);
  });
});

describe('steppedField', () => {
  it.each<[string, FieldName, FieldName | null]>([
    ['ArrowDown', 'title', 'subtitle'],
    ['ArrowUp', 'rating', 'subtitle'],
    ['ArrowUp', 'title', null],
    ['ArrowDown', 'genre', null],
    ['Home', 'tags', 'title'],
    ['End', 'tags', 'genre'],
    ['End', 'genre', null],
    ['ArrowRight', 'tags', null],
    ['ArrowDown', 'year', null],
  ])('%s from %s: %s', (key, field, to) => {
    expect(steppedField(key, field, order)).toBe(to);
  });
});

describe('rowAfterPush', () => {
  it.each<[FieldName, FieldName[], FieldName | null]>([
    ['subtitle', ['title', 'subtitle', 'rating'], 'rating'],
    ['rating', ['title', 'subtitle', 'rating'], 'subtitle'],
    ['title', ['title'], null],
    ['genre', ['title', 'subtitle'], null],
  ])('pushing %s out of %j leaves the focus on %s', (field, order, to) => {
    expect(rowAfterPush(field, order)).toBe(to);
  });
});
