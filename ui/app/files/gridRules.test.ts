import { describe, expect, it } from 'vitest';
import { movedIndex, scrollToShow, typeaheadIndex, withRange } from './gridRules';

describe('movedIndex', () => {
  it.each([
    ['ArrowDown', 3, 4],
    ['ArrowDown', 9, 9],
    ['ArrowUp', 3, 2],
    ['ArrowUp', 0, 0],
    ['Home', 5, 0],
    ['End', 5, 9],
    ['PageDown', 5, 9],
    ['PageDown', 1, 5],
    ['PageUp', 5, 1],
    ['PageUp', 2, 0],
    ['a', 5, null],
    ['Enter', 5, null],
  ] as const)('%s from row %i of 10 (pages of 4) → %s', (key, index, expected) => {
    expect(movedIndex(key, index, 10, 4)).toBe(expected);
  });

  it('moves nowhere in an empty list', () => {
    expect(movedIndex('ArrowDown', 0, 0, 4)).toBeNull();
  });
});

describe('withRange', () => {
  const paths = ['a', 'b', 'c', 'd', 'e'];
  it.each([
    { ticked: [], from: 1, to: 3, expected: ['b', 'c', 'd'] },
    { ticked: ['e', 'a'], from: 3, to: 1, expected: ['a', 'b', 'c', 'd', 'e'] },
    { ticked: ['c'], from: 2, to: 2, expected: ['c'] },
    { ticked: ['gone'], from: 0, to: 0, expected: ['a'] },
  ])('ticks rows $from to $to beside $ticked', ({ ticked, from, to, expected }) => {
    expect(withRange(paths, ticked, from, to)).toEqual(expected);
  });
});

describe('typeaheadIndex', () => {
  const names = ['alpha.mp4', 'Beta.mp4', 'bravo.mp4', 'charlie.mp4'];
  it.each([
    { from: 0, text: 'b', expected: 1 },
    { from: 2, text: 'b', expected: 2 },
    { from: 3, text: 'b', expected: 1 },
    { from: 0, text: 'BR', expected: 2 },
    { from: 0, text: 'z', expected: -1 },
    { from: 0, text: '', expected: -1 },
  ])('"$text" from row $from → $expected', ({ from, text, expected }) => {
    expect(typeaheadIndex(names, from, text)).toBe(expected);
  });
});

describe('scrollToShow', () => {
  it.each([
    { top: 500, expected: 400 },
    { top: 300, expected: 300 },
    { top: 780, expected: 432 },
  ])('a row at $top in a view of 400 at 400 → $expected', ({ top, expected }) => {
    expect(scrollToShow(400, 400, top, 52)).toBe(expected);
  });
});
