/**
 * A slow breath for a decorative glow, set from a timer instead of a running CSS animation.
 *
 * Where the page is painted in software, every frame the web view produces costs tens of
 * milliseconds of CPU for the whole window, whatever changed. A CSS animation keeps the page
 * producing frames even between its steps; a timer changes the glow only a few times a breath,
 * and each change is one cheap frame. The glow itself is drawn once (a pseudo-element of
 * `.k-breathe`); only its opacity follows `data-breath`.
 */

import { INACTIVE_ATTRIBUTE } from './windowActivity';

/** The glow's levels through one breath: rest, half, full, half (`data-breath` 0, 1, 2). */
export const BREATH_LEVELS = [0, 1, 2, 1] as const;
/** How long each level is held: one breath takes 8 s. */
export const BREATH_BEAT_MS = 2000;
/** The level shown without motion (reduced motion asked for): a steady half glow. */
export const STILL_LEVEL = 1;

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

/** The step that follows `step` in the breath. */
export function nextBreathStep(step: number): number {
  return (step + 1) % BREATH_LEVELS.length;
}

/**
 * Lets `element` breathe: sets its `data-breath` every beat while the page is active (see
 * windowActivity: no `data-inactive` on the root), holds the current level while it is not,
 * and shows the still level with no timer at all while reduced motion is asked for.
 * Gives the function that stops it.
 */
export function startBreathing(element: HTMLElement, win: Window = window): () => void {
  const root = win.document.documentElement;
  const motion = typeof win.matchMedia === 'function' ? win.matchMedia(REDUCED_MOTION) : null;
  let step = 0;
  let timer: number | null = null;

  const show = (level: number) => {
    element.dataset.breath = String(level);
  };
  const stopTimer = () => {
    if (timer !== null) win.clearTimeout(timer);
    timer = null;
  };
  const beat = () => {
    timer = null;
    step = nextBreathStep(step);
    show(BREATH_LEVELS[step]!);
    schedule();
  };
  function schedule() {
    if (timer === null) timer = win.setTimeout(beat, BREATH_BEAT_MS);
  }
  const update = () => {
    if (motion?.matches) {
      stopTimer();
      show(STILL_LEVEL);
    } else if (root.hasAttribute(INACTIVE_ATTRIBUTE)) {
      stopTimer();
      show(BREATH_LEVELS[step]!);
    } else {
      show(BREATH_LEVELS[step]!);
      schedule();
    }
  };

  const activity = new MutationObserver(update);
  activity.observe(root, { attributes: true, attributeFilter: [INACTIVE_ATTRIBUTE] });
  motion?.addEventListener('change', update);
  update();
  return () => {
    stopTimer();
    activity.disconnect();
    motion?.removeEventListener('change', update);
  };
}
