// Rules of moving and ticking in the file list by keyboard and pointer.

/**
 * Where a key moves the focus from row `index` of `count` rows, a page being `page` rows; null
 * for a key that does not move it.
 */
export function movedIndex(key: string, index: number, count: number, page: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  const clamp = (i: number) => Math.min(last, Math.max(0, i));
  switch (key) {
    case 'ArrowDown':
      return clamp(index + 1);
    case 'ArrowUp':
      return clamp(index - 1);
    case 'Home':
      return 0;
    case 'End':
      return last;
    case 'PageDown':
      return clamp(index + Math.max(1, page));
    case 'PageUp':
      return clamp(index - Math.max(1, page));
    default:
      return null;
  }
}

/** The ticked paths with rows `from` to `to` (either order) ticked too, in the list's order. */
export function withRange(paths: readonly string[], ticked: readonly string[], from: number, to: number): string[] {
  const low = Math.max(0, Math.min(from, to));
  const high = Math.min(paths.length - 1, Math.max(from, to));
  const set = new Set(ticked);
  return paths.filter((path, i) => set.has(path) || (i >= low && i <= high));
}

/**
 * The row whose name begins with the typed text (letter case aside), looking from row `from`
 * on and then from the top; -1 when none does.
 */
export function typeaheadIndex(names: readonly string[], from: number, text: string): number {
  if (text === '' || names.length === 0) return -1;
  const wanted = text.toLocaleLowerCase();
  for (let step = 0; step < names.length; step++) {
    const i = (Math.max(0, from) + step) % names.length;
    if (names[i]!.toLocaleLowerCase().startsWith(wanted)) return i;
  }
  return -1;
}

/** The scroll position that shows a row of the given top and height inside the view. */
export function scrollToShow(scrollTop: number, viewport: number, top: number, height: number): number {
  if (top < scrollTop) return top;
  if (top + height > scrollTop + viewport) return top + height - viewport;
  return scrollTop;
}
