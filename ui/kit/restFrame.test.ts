import { describe, expect, it } from 'vitest';
import { NUDGED_TRANSFORM, NUDGES, pageComposited, QUIET_FRAMES, restFrame } from './restFrame';

function manualFrames() {
  const frames: (() => void)[] = [];
  const schedule = (run: () => void) => {
    frames.push(run);
    return () => {
      const at = frames.indexOf(run);
      if (at >= 0) frames.splice(at, 1);
    };
  };
  return { frames, schedule, tick: () => frames.splice(0).forEach((run) => run()) };
}

/** The layer's transform after each frame, until no frame is asked for (at most 40). */
function transforms(clock: ReturnType<typeof manualFrames>, element: HTMLElement) {
  const seen: string[] = [];
  for (let i = 0; i < 40 && clock.frames.length > 0; i++) {
    clock.tick();
    seen.push(element.style.transform);
  }
  return seen;
}

describe('restFrame', () => {
  it('moves the layer for one frame after each spell of still frames, NUDGES times, then asks for no frame', () => {
    const clock = manualFrames();
    const list = document.createElement('div');
    const rest = restFrame(list, clock.schedule);
    expect(clock.frames).toHaveLength(0);
    rest.stir();
    const still = Array<string>(QUIET_FRAMES - 1).fill('');
    const nudge = [...still, NUDGED_TRANSFORM, ''];
    expect(transforms(clock, list)).toEqual(Array.from({ length: NUDGES }, () => nudge).flat());
    expect(clock.frames).toHaveLength(0);
  });

  it('waits again for quiet frames after each change, with one frame asked for at a time', () => {
    const clock = manualFrames();
    const list = document.createElement('div');
    const rest = restFrame(list, clock.schedule);
    rest.stir();
    rest.stir();
    expect(clock.frames).toHaveLength(1);
    for (let i = 0; i < QUIET_FRAMES; i++) clock.tick();
    expect(list.style.transform).toBe(NUDGED_TRANSFORM);
    // A scroll while the layer is moved puts it back at once and starts the nudges again.
    rest.stir();
    expect(list.style.transform).toBe('');
    const seen = transforms(clock, list);
    expect(seen.filter((t) => t === NUDGED_TRANSFORM)).toHaveLength(NUDGES);
    expect(seen.at(-1)).toBe('');
    expect(clock.frames).toHaveLength(0);
  });

  it('stops with the style as it was and no frame waiting', () => {
    const clock = manualFrames();
    const list = document.createElement('div');
    const rest = restFrame(list, clock.schedule);
    rest.stir();
    for (let i = 0; i < QUIET_FRAMES; i++) clock.tick();
    rest.stop();
    expect(list.style.transform).toBe('');
    expect(clock.frames).toHaveLength(0);
  });
});

describe('pageComposited', () => {
  it.each([
    [{ __KORVEL_COMPOSITED__: true }, true],
    [{}, false],
    [{ __KORVEL_COMPOSITED__: 'true' }, false],
  ])('%o is composited: %s', (win, composited) => {
    expect(pageComposited(win as unknown as Window)).toBe(composited);
  });
});
