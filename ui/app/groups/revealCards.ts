// Bringing groups that were just made into the pane's view.

/** The ids in `next` that `previous` did not hold, in their order. */
export function addedIds(previous: readonly string[], next: readonly string[]): string[] {
  const before = new Set(previous);
  return next.filter((id) => !before.has(id));
}

/** Room kept between a revealed card and the edge of the view. */
export const REVEAL_MARGIN = 8;

/**
 * The scroll offset that shows the span from `top` to `bottom` (offsets in the scrolled content)
 * in a view `height` high now scrolled to `scrollTop`, moving as little as it can. A span taller
 * than the view shows its top: the first new card's name.
 */
export function revealOffset(scrollTop: number, height: number, top: number, bottom: number): number {
  let offset = scrollTop;
  if (bottom + REVEAL_MARGIN > offset + height) offset = bottom + REVEAL_MARGIN - height;
  if (top - REVEAL_MARGIN < offset) offset = top - REVEAL_MARGIN;
  return Math.max(0, offset);
}
