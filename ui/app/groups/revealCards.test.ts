import { describe, expect, it } from 'vitest';
import { addedIds, revealOffset } from './revealCards';

describe('addedIds', () => {
  it.each([
    { name: 'one card appended', previous: ['a', 'b'], next: ['a', 'b', 'c'], added: ['c'] },
    { name: 'many appended at once, in order', previous: ['a'], next: ['a', 'x', 'y', 'z'], added: ['x', 'y', 'z'] },
    { name: 'a card removed', previous: ['a', 'b'], next: ['b'], added: [] },
    { name: 'all replaced', previous: ['a'], next: ['p', 'q'], added: ['p', 'q'] },
    { name: 'nothing changed', previous: ['a'], next: ['a'], added: [] },
  ])('$name', ({ previous, next, added }) => {
    expect(addedIds(previous, next)).toEqual(added);
  });
});

describe('revealOffset', () => {
  // A view 300 px high over content scrolled to 100: it shows 100..400.
  it.each([
    { name: 'a span in view stays put', top: 150, bottom: 250, offset: 100 },
    { name: 'a span below the fold comes up to the bottom edge', top: 500, bottom: 630, offset: 338 },
    { name: 'a span above the view comes down to the top edge', top: 40, bottom: 170, offset: 32 },
    { name: 'a span taller than the view shows its top', top: 500, bottom: 1400, offset: 492 },
    { name: 'never above the start', top: 2, bottom: 90, offset: 0 },
  ])('$name', ({ top, bottom, offset }) => {
    expect(revealOffset(100, 300, top, bottom)).toBe(offset);
  });
});
