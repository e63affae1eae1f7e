// Which rows of a long list are drawn: those in the scrolled view and a margin around it, with
// the space of the others kept above and below. Rows not measured yet count with an estimate.

export interface RowWindow {
  /** First row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
  /** Space kept for the rows above the window, in pixels. */
  before: number;
  /** Space kept for the rows below it. */
  after: number;
}

export interface WindowInput {
  count: number;
  /** A row's height once it is known. */
  heightOf: (index: number) => number | undefined;
  estimate: number;
  /** Space between two rows. */
  gap: number;
  scrollTop: number;
  viewport: number;
  /** Rows drawn beyond each edge of the view. */
  overscan: number;
}

export function rowWindow({ count, heightOf, estimate, gap, scrollTop, viewport, overscan }: WindowInput): RowWindow {
  if (count === 0) return { start: 0, end: 0, before: 0, after: 0 };
  // tops[i] is where row i begins; tops[count] is the end of the last row plus one gap.
  const tops = new Float64Array(count + 1);
  const at = (index: number) => tops[index] ?? 0;
  for (let i = 0; i < count; i++) tops[i + 1] = at(i) + (heightOf(i) ?? estimate) + gap;
  const total = at(count) - gap;
  const top = Math.min(Math.max(0, scrollTop), Math.max(0, total - 1));
  const bottom = top + Math.max(0, viewport);
  // The first row that ends below the top of the view, and the first that begins below its bottom.
  const first = firstWhere(count, (i) => at(i + 1) - gap > top);
  const past = firstWhere(count, (i) => at(i) >= bottom);
  const start = Math.max(0, first - overscan);
  const end = Math.min(count, Math.max(past, first + 1) + overscan);
  return { start, end, before: at(start), after: end < count ? total - (at(end) - gap) : 0 };
}

// The smallest index in [0, count) for which the test holds (it holds for all after it), or count.
function firstWhere(count: number, holds: (index: number) => boolean): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (holds(mid)) high = mid;
    else low = mid + 1;
  }
  return low;
}

export interface FixedWindowInput {
  count: number;
  /** Every row's height. */
  rowHeight: number;
  gap: number;
  scrollTop: number;
  viewport: number;
  overscan: number;
}

/**
 * The window of a list whose rows all have one height: the same rows and spaces as rowWindow
 * gives for them, found by arithmetic instead of a walk over every row, and with no row to
 * measure.
 */
export function fixedRowWindow({ count, rowHeight, gap, scrollTop, viewport, overscan }: FixedWindowInput): RowWindow {
  if (count === 0) return { start: 0, end: 0, before: 0, after: 0 };
  const stride = rowHeight + gap;
  const total = count * stride - gap;
  const top = Math.min(Math.max(0, scrollTop), Math.max(0, total - 1));
  const bottom = top + Math.max(0, viewport);
  const clamp = (index: number) => Math.min(count, Math.max(0, index));
  // Row i ends at i * stride + rowHeight and begins at i * stride.
  const first = clamp(Math.floor((top - rowHeight) / stride) + 1);
  const past = clamp(Math.ceil(bottom / stride));
  const start = Math.max(0, first - overscan);
  const end = Math.min(count, Math.max(past, first + 1) + overscan);
  return { start, end, before: start * stride, after: end < count ? total - (end * stride - gap) : 0 };
}
