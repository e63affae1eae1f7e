// Payloads that arrive faster than the page draws: they are kept in order and handed on together,
// once per animation frame, so a burst of a thousand costs one state change per frame, not one each.

export interface FrameBatch<T> {
  push(item: T): void;
  /** Hands on what is waiting now, without waiting for the frame. */
  flush(): void;
  /** Drops what is waiting and the frame asked for. */
  cancel(): void;
}

type Schedule = (run: () => void) => () => void;

const nextFrame: Schedule = (run) => {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(run, 16);
  return () => clearTimeout(id);
};

export function frameBatch<T>(deliver: (items: T[]) => void, schedule: Schedule = nextFrame): FrameBatch<T> {
  let waiting: T[] = [];
  let unschedule: (() => void) | null = null;
  const flush = () => {
    unschedule?.();
    unschedule = null;
    if (waiting.length === 0) return;
    const items = waiting;
    waiting = [];
    deliver(items);
  };
  return {
    push(item) {
      waiting.push(item);
      if (!unschedule) unschedule = schedule(flush);
    },
    flush,
    cancel() {
      unschedule?.();
      unschedule = null;
      waiting = [];
    },
  };
}
