import { useLayoutEffect, useRef, useState, type UIEvent } from 'react';
import { fixedRowWindow, rowWindow, type RowWindow } from './rowWindow';

export interface RowWindowOptions {
  /** Height of a row while none has been measured. */
  estimate: number;
  /** Space between two rows, as the list's style sets it. */
  gap: number;
  /** Rows drawn beyond each edge of the view. */
  overscan: number;
  /** Height of the view until the list has been laid out. */
  viewport: number;
}

/** The scrolled box of a list: where it is scrolled to and how high it is. */
function useScrolledBox<T extends HTMLElement>(initialViewport: number, hasList: boolean) {
  const listRef = useRef<T | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(initialViewport);
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || typeof ResizeObserver === 'undefined') return;
    const follow = () => {
      if (list.clientHeight > 0) setViewport(list.clientHeight);
    };
    const observer = new ResizeObserver(follow);
    observer.observe(list);
    return () => observer.disconnect();
  }, [hasList]);
  const onScroll = (event: UIEvent<T>) => setScrollTop(event.currentTarget.scrollTop);
  return { listRef, scrollTop, viewport, onScroll };
}

/**
 * The rows of a scrolled list that are drawn. The ref goes on the scrolled box, whose only child
 * is the list; its items carry `data-row-id`. Each drawn row is measured once it is laid out; the
 * window follows scrolling and the box's height.
 */
export function useRowWindow<T extends HTMLElement>(ids: readonly string[], options: RowWindowOptions) {
  const { listRef, scrollTop, viewport, onScroll } = useScrolledBox<T>(options.viewport, ids.length > 0);
  const heights = useRef(new Map<string, number>());
  const [, setMeasured] = useState(0);

  // Rows not measured yet are taken to be as high as the measured ones are on average.
  let measured = 0;
  let sum = 0;
  for (const id of ids) {
    const height = heights.current.get(id);
    if (height === undefined) continue;
    measured++;
    sum += height;
  }
  const view: RowWindow = rowWindow({
    count: ids.length,
    heightOf: (index) => heights.current.get(ids[index] ?? ''),
    estimate: measured > 0 ? sum / measured : options.estimate,
    gap: options.gap,
    scrollTop,
    viewport,
    overscan: options.overscan,
  });

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    let changed = false;
    for (const item of list.firstElementChild?.children ?? []) {
      const id = (item as HTMLElement).dataset.rowId;
      const height = (item as HTMLElement).offsetHeight;
      if (id === undefined || height === 0) continue; // not laid out (hidden, or no layout at all)
      const known = heights.current.get(id);
      if (known === undefined || Math.abs(known - height) > 0.5) {
        heights.current.set(id, height);
        changed = true;
      }
    }
    if (changed) setMeasured((n) => n + 1);
  });

  return { listRef, view, onScroll };
}

export interface FixedRowWindowOptions {
  /** Every row's height, as the rows' style sets it. */
  rowHeight: number;
  gap: number;
  overscan: number;
  viewport: number;
}

/**
 * The drawn rows of a scrolled list whose rows all have one height. Nothing is measured: a
 * change of a long list costs no walk over its rows and no layout forced from script.
 */
export function useFixedRowWindow<T extends HTMLElement>(count: number, options: FixedRowWindowOptions) {
  const { listRef, scrollTop, viewport, onScroll } = useScrolledBox<T>(options.viewport, count > 0);
  const view = fixedRowWindow({
    count,
    rowHeight: options.rowHeight,
    gap: options.gap,
    scrollTop,
    viewport,
    overscan: options.overscan,
  });
  return { listRef, view, onScroll };
}
