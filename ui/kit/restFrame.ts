// Composited, WebKit can leave the screen on an earlier frame of a scrolled list once its
// scrolling comes to rest: the page's last layer update reaches the screen only with the frame
// after it (a pointer move). A list that has come to rest therefore moves a layer of its own
// that nobody sees (an empty, transparent pixel) once more, and back, so that a frame after its
// last real change is drawn. It does so NUDGES times, each after QUIET_FRAMES still frames: on a
// busy machine a single nudge can itself arrive while a slow frame is drawn and be lost with it.

type Schedule = (run: () => void) => () => void;

/** Frames without a change before the list counts as at rest. */
export const QUIET_FRAMES = 2;
/** How many times the layer is moved once the list has come to rest. */
export const NUDGES = 3;
/** The unseen layer's place for one frame: a change the compositor must draw. */
export const NUDGED_TRANSFORM = 'translateX(1px)';

const nextFrame: Schedule = (run) => {
  const frame = requestAnimationFrame(run);
  return () => cancelAnimationFrame(frame);
};

export interface RestFrame {
  /** The list changed or scrolled: it is not at rest until QUIET_FRAMES frames have passed. */
  stir(): void;
  /** Stops watching and puts the layer back in its place. */
  stop(): void;
}

/** Moves the unseen layer `element`; gives the handle that is stirred on each change. */
export function restFrame(element: HTMLElement, schedule: Schedule = nextFrame): RestFrame {
  let cancel: (() => void) | null = null;
  let quiet = 0;
  let nudges = 0;
  let nudged = false;
  const unnudge = () => {
    if (!nudged) return;
    nudged = false;
    element.style.transform = '';
  };
  const frame = () => {
    cancel = null;
    if (nudged) {
      unnudge();
      if (nudges >= NUDGES) return;
      quiet = 0;
    } else {
      quiet++;
      if (quiet >= QUIET_FRAMES) {
        nudged = true;
        nudges++;
        element.style.transform = NUDGED_TRANSFORM;
      }
    }
    cancel = schedule(frame);
  };
  return {
    stir() {
      quiet = 0;
      nudges = 0;
      unnudge();
      cancel?.();
      cancel = schedule(frame);
    },
    stop() {
      cancel?.();
      cancel = null;
      unnudge();
    },
  };
}

/** True when the window composites the page's layers (the shell says so before any script). */
export function pageComposited(win: Window = window): boolean {
  return (win as Window & { __KORVEL_COMPOSITED__?: boolean }).__KORVEL_COMPOSITED__ === true;
}
