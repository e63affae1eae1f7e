// Payloads that arrive faster than the page draws: they are kept in order and handed on together,
// once per animation frame, so a burst of a thousand costs one state change per frame, not one each.

export interface FrameBatch<T> {
  push(item: T): void;
  /** Hands on everything waiting now, without waiting for the frame. */
  flush(): void;
  /** Drops what is waiting and the frame asked for. */
  cancel(): void;
  /** Settles once nothing waits: what waits is handed on frame by frame, as it would be. */
  drained(): Promise<void>;
}

type Schedule = (run: () => void) => () => void;

/**
 * A hidden window draws no frames; what waits for one is then handed on a little later instead,
 * so that work which waits for the payloads still ends.
 */
const HIDDEN_WINDOW_MS = 250;

const nextFrame: Schedule = (run) => {
  if (typeof requestAnimationFrame !== 'function') {
    const id = setTimeout(run, 16);
    return () => clearTimeout(id);
  }
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = requestAnimationFrame(once);
  const timer = setTimeout(once, HIDDEN_WINDOW_MS);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
};

export interface BatchOptions {
  schedule?: Schedule;
  /**
   * The most items handed on in one frame; the rest wait for the next. For payloads whose every
   * item costs the frame that takes them in, so that no frame takes in more than it can draw.
   * A function is asked each frame that finds items waiting, with how many such frames came
   * before it; where it says none, the frame hands nothing on and the items wait for the next.
   * It must come to some items again, or what waits is never handed on.
   */
  most?: number | ((frame: number) => number);
}

export function frameBatch<T>(
  deliver: (items: T[]) => void,
  { schedule = nextFrame, most = Infinity }: BatchOptions = {},
): FrameBatch<T> {
  let waiting: T[] = [];
  let unschedule: (() => void) | null = null;
  let whenDrained: (() => void)[] = [];
  let frames = 0;
  const share = typeof most === 'function' ? most : () => most;
  const settle = () => {
    if (waiting.length > 0) return;
    const settled = whenDrained;
    whenDrained = [];
    settled.forEach((resolve) => resolve());
  };
  const frame = () => {
    unschedule = null;
    if (waiting.length === 0) return settle();
    const items = waiting.splice(0, Math.max(0, share(frames++)));
    if (waiting.length > 0) unschedule = schedule(frame);
    if (items.length > 0) deliver(items);
    settle();
  };
  return {
    push(item) {
      waiting.push(item);
      if (!unschedule) unschedule = schedule(frame);
    },
    flush() {
      unschedule?.();
      unschedule = null;
      if (waiting.length > 0) deliver(waiting.splice(0));
      settle();
    },
    cancel() {
      unschedule?.();
      unschedule = null;
      waiting = [];
      settle();
    },
    drained() {
      if (waiting.length === 0) return Promise.resolve();
      return new Promise<void>((resolve) => whenDrained.push(resolve));
    },
  };
}
