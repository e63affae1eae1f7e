import { describe, expect, it } from 'vitest';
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
    const batch = frameBatch<number>((items) => seen.push(items), clock.schedule);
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
    const batch = frameBatch<string>((items) => seen.push(items), clock.schedule);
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
});
