import { describe, expect, it, vi } from 'vitest';
import { frameBatch } from './frameBatch';

function manualFrames() {
  const frames: (() => void)[] = [];
  const schedule = (run: () => void) => {
    frames.push(run);
    return () => frames.splice(frames.indexOf(run), 1);
  };
  return { frames, schedule, tick: () => frames.splice(0).forEach((run) => run()) };
}

describe('frameBatch', () => {
  it('hands on a burst in order, once per frame, and asks for one frame per burst', () => {
    const clock = manualFrames();
    const seen: number[][] = [];
    const batch = frameBatch<number>((items) => seen.push(items), { schedule: clock.schedule });
    for (let i = 0; i < 5; i++) batch.push(i);
    expect(clock.frames).toHaveLength(1);
    expect(seen).toEqual([]);
    clock.tick();
    batch.push(5);
    clock.tick();
    clock.tick();
    expect(seen).toEqual([[0, 1, 2, 3, 4], [5]]);
  });

  it('flush delivers at once and cancel drops what waits', () => {
    const clock = manualFrames();
    const seen: string[][] = [];
    const batch = frameBatch<string>((items) => seen.push(items), { schedule: clock.schedule });
    batch.push('a');
    batch.flush();
    expect(seen).toEqual([['a']]);
    expect(clock.frames).toHaveLength(0);
    batch.flush();
    batch.push('b');
    batch.cancel();
    clock.tick();
    expect(seen).toEqual([['a']]);
  });

  it('hands on at most `most` items a frame, asks for frames until none waits, then settles drained', async () => {
    const clock = manualFrames();
    const seen: number[][] = [];
    const batch = frameBatch<number>((items) => seen.push(items), { schedule: clock.schedule, most: 2 });
    let drained = false;
    await batch.drained();
    for (let i = 0; i < 5; i++) batch.push(i);
    void batch.drained().then(() => (drained = true));
    clock.tick();
    clock.tick();
    await Promise.resolve();
    expect(seen).toEqual([[0, 1], [2, 3]]);
    expect(drained).toBe(false);
    clock.tick();
    await Promise.resolve();
    expect(seen).toEqual([[0, 1], [2, 3], [4]]);
    expect(drained).toBe(true);
    expect(clock.frames).toHaveLength(0);
  });

  it('asks a `most` function each frame how many frames have come; a frame it gives none to waits', () => {
    const clock = manualFrames();
    const seen: number[][] = [];
    const asked: number[] = [];
    const most = (frame: number) => (asked.push(frame), frame === 0 ? 1 : frame < 3 ? 0 : 3);
    const batch = frameBatch<number>((items) => seen.push(items), { schedule: clock.schedule, most });
    for (let i = 0; i < 7; i++) batch.push(i);
    for (let frame = 0; frame < 7; frame++) clock.tick();
    expect(seen).toEqual([[0], [1, 2, 3], [4, 5, 6]]);
    expect(asked).toEqual([0, 1, 2, 3, 4]);
    expect(clock.frames).toHaveLength(0);
  });

  it('a hidden window, which draws no frames, still gets what waits', async () => {
    vi.useFakeTimers();
    try {
      const frames: FrameRequestCallback[] = [];
      vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
      vi.stubGlobal('cancelAnimationFrame', () => {});
      const seen: string[][] = [];
      const batch = frameBatch<string>((items) => seen.push(items));
      batch.push('a');
      vi.advanceTimersByTime(249);
      expect(seen).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(seen).toEqual([['a']]);
      // The frame that comes later finds nothing more to do.
      frames.forEach((run) => run(0));
      expect(seen).toEqual([['a']]);
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });
});
