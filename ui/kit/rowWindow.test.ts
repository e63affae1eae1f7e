import { describe, expect, it } from 'vitest';
import { fixedRowWindow, rowWindow, type WindowInput } from './rowWindow';

const base: WindowInput = {
  count: 1000,
  heightOf: () => undefined,
  estimate: 30,
  gap: 2,
  scrollTop: 0,
  viewport: 320,
  overscan: 3,
};

describe('rowWindow', () => {
  it.each([
    // scrollTop, expected start/end; rows begin 32 px apart, ten fill the view, three more each side
    ['the top of the list', 0, 0, 13],
    ['a row half scrolled out stays drawn', 40, 0, 15],
    ['the middle', 3200, 97, 113],
    ['the bottom', 1000 * 32 - 2 - 320, 987, 1000],
    ['scrolled past the end (the list shrank)', 999_999, 996, 1000],
  ])('%s', (_name, scrollTop, start, end) => {
    const w = rowWindow({ ...base, scrollTop });
    expect([w.start, w.end]).toEqual([start, end]);
    // The kept space and the drawn rows always add up to the whole list.
    const drawn = (w.end - w.start) * 32 - 2;
    expect(w.before + drawn + w.after).toBe(1000 * 32 - 2);
    expect(w.before).toBe(w.start * 32);
  });

  it('draws everything of a short list and nothing of an empty one', () => {
    expect(rowWindow({ ...base, count: 3 })).toEqual({ start: 0, end: 3, before: 0, after: 0 });
    expect(rowWindow({ ...base, count: 0 })).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });

  it('places rows by their measured heights where they are known', () => {
    // Row 0 is a tall one (an error under the name): the view holds fewer rows after it.
    const heightOf = (i: number) => (i === 0 ? 200 : undefined);
    const w = rowWindow({ ...base, heightOf, overscan: 0 });
    expect([w.start, w.end]).toEqual([0, 5]);
    const scrolled = rowWindow({ ...base, heightOf, overscan: 0, scrollTop: 202 + 32 * 10 });
    expect(scrolled.start).toBe(11);
    expect(scrolled.before).toBe(202 + 32 * 10);
  });
});

describe('fixedRowWindow', () => {
  // Rows of one height: the window found by arithmetic is the one the walk over every row finds.
  it.each([
    // count, rowHeight, gap, scrollTop, viewport, overscan
    [10_000, 52, 2, 0, 600, 8],
    [10_000, 52, 2, 53, 600, 8],
    [10_000, 52, 2, 54, 600, 0],
    [10_000, 52, 2, 52, 600, 0],
    [10_000, 52, 2, 123_456, 713, 8],
    [10_000, 52, 2, 10_000 * 54 - 2 - 600, 600, 8],
    [10_000, 52, 2, 9_999_999, 600, 8],
    [3, 52, 2, 0, 600, 8],
    [1, 30, 0, 0, 0, 0],
    [500, 30, 2, -40, 320, 3],
    [500, 30, 2, 100, 0, 0],
  ])('%i rows of %i px (gap %i) at %i, view %i, overscan %i', (count, rowHeight, gap, scrollTop, viewport, overscan) => {
    const walked = rowWindow({ count, heightOf: () => rowHeight, estimate: 1, gap, scrollTop, viewport, overscan });
    expect(fixedRowWindow({ count, rowHeight, gap, scrollTop, viewport, overscan })).toEqual(walked);
  });

  it('draws nothing of an empty list', () => {
    expect(fixedRowWindow({ count: 0, rowHeight: 52, gap: 2, scrollTop: 0, viewport: 600, overscan: 8 })).toEqual({
      start: 0,
      end: 0,
      before: 0,
      after: 0,
    });
  });
});
