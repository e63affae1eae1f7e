import { useLayoutEffect, useRef, type RefObject } from 'react';
import { addedIds, revealOffset } from './revealCards';

/** Scrolls the cards of groups that were just made (by the new-group button, a drop on it, or split-all) into the view. */
export function useRevealAdded(region: RefObject<HTMLDivElement | null>, order: readonly string[]) {
  const seen = useRef(order);
  useLayoutEffect(() => {
    const added = addedIds(seen.current, order);
    seen.current = order;
    const view = region.current;
    if (added.length === 0 || !view) return;
    const card = (id: string) => view.querySelector<HTMLElement>(`[data-group-id="${CSS.escape(id)}"]`);
    const first = card(added[0]!);
    const last = card(added[added.length - 1]!);
    if (!first || !last) return;
    const origin = view.getBoundingClientRect().top - view.scrollTop;
    const top = first.getBoundingClientRect().top - origin;
    const bottom = last.getBoundingClientRect().bottom - origin;
    view.scrollTop = revealOffset(view.scrollTop, view.clientHeight, top, bottom);
  }, [region, order]);
}
