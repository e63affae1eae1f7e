import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BREATH_BEAT_MS, BREATH_LEVELS, STILL_LEVEL, startBreathing } from './breathing';

// A media query list whose answer the test sets.
function reducedMotionQuery(initially: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initially,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    set(matches: boolean) {
      query.matches = matches;
      for (const listener of listeners) listener();
    },
    listeners,
  };
  vi.spyOn(window, 'matchMedia').mockReturnValue(query as unknown as MediaQueryList);
  return query;
}

// Lets the attribute observer deliver its records.
const settle = () => Promise.resolve();

describe('startBreathing', () => {
  let glow: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    glow = document.createElement('div');
  });
  afterEach(() => {
    vi.useRealTimers();
    document.documentElement.removeAttribute('data-inactive');
  });

  const levels = (beats: number) => {
    const seen = [glow.dataset.breath];
    for (let i = 0; i < beats; i++) {
      vi.advanceTimersByTime(BREATH_BEAT_MS);
      seen.push(glow.dataset.breath);
    }
    return seen.map(Number);
  };

  it('steps through the breath one level a beat, and goes on breathing', () => {
    reducedMotionQuery(false);
    const stop = startBreathing(glow);
    expect(levels(2 * BREATH_LEVELS.length)).toEqual([...BREATH_LEVELS, ...BREATH_LEVELS, BREATH_LEVELS[0]]);
    vi.advanceTimersByTime(BREATH_BEAT_MS - 1);
    expect(glow.dataset.breath).toBe(String(BREATH_LEVELS[0]));
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('holds its level while the page is inactive and goes on from it when active again', async () => {
    reducedMotionQuery(false);
    const stop = startBreathing(glow);
    vi.advanceTimersByTime(2 * BREATH_BEAT_MS);
    const held = glow.dataset.breath;
    document.documentElement.setAttribute('data-inactive', '');
    await settle();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(10 * BREATH_BEAT_MS);
    expect(glow.dataset.breath).toBe(held);
    document.documentElement.removeAttribute('data-inactive');
    await settle();
    expect(levels(1)).toEqual([Number(held), BREATH_LEVELS[3]]);
    stop();
  });

  it('starts inactive without a timer', () => {
    reducedMotionQuery(false);
    document.documentElement.setAttribute('data-inactive', '');
    const stop = startBreathing(glow);
    expect(vi.getTimerCount()).toBe(0);
    expect(glow.dataset.breath).toBe(String(BREATH_LEVELS[0]));
    stop();
  });

  it('shows a still glow and sets no timer while reduced motion is asked for, following a change', () => {
    const query = reducedMotionQuery(true);
    const stop = startBreathing(glow);
    expect(glow.dataset.breath).toBe(String(STILL_LEVEL));
    expect(vi.getTimerCount()).toBe(0);
    query.set(false);
    expect(vi.getTimerCount()).toBe(1);
    query.set(true);
    expect(vi.getTimerCount()).toBe(0);
    expect(glow.dataset.breath).toBe(String(STILL_LEVEL));
    stop();
    expect(query.listeners.size).toBe(0);
  });
});
