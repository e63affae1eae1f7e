// Which drop target a drag is over, and the order the keyboard drag steps through them.
import type { ActiveDrag } from './dragRules';

/** A drop target as the rules see it: its id, its element and its data. */
export interface TargetEntry {
  id: string;
  node: Element | null;
  data: unknown;
}

/**
 * The target under a point: `stack` is every element at the point, topmost first (as
 * `document.elementsFromPoint` gives them); the first one that lies inside a target's element
 * names the target. Whatever covers the point without being part of a target (the drag's own
 * preview) is looked through.
 */
export function targetAtPoint<T extends TargetEntry>(stack: readonly Element[], targets: readonly T[]): T | null {
  for (const element of stack) {
    const hit = targets.find((t) => t.node !== null && t.node.contains(element));
    if (hit) return hit;
  }
  return null;
}

const kindOf = (data: unknown): unknown => (typeof data === 'object' && data !== null ? Reflect.get(data, 'kind') : undefined);

/** Whether a drop of the drag on the target's data can do anything: a group never goes onto itself or onto the new-group target. */
export function targetTakes(drag: ActiveDrag | null, data: unknown): boolean {
  const kind = kindOf(data);
  if (kind !== 'group' && kind !== 'new-group') return false;
  if (drag?.kind !== 'group') return true;
  return kind === 'group' && Reflect.get(data as object, 'groupId') !== drag.sourceGroupId;
}

/** The targets in the order of the page (the cards from the top, then the new-group target). */
export function inPageOrder<T extends TargetEntry>(targets: readonly T[]): T[] {
  return targets
    .filter((t) => t.node !== null)
    .sort((a, b) => (a.node!.compareDocumentPosition(b.node!) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
}

/**
 * The target a keyboard step goes to: forward (Down, Right) to the next one, back (Up, Left) to
 * the one before; from none, forward starts at the first and back at the last. The ends hold.
 */
export function stepTarget(order: readonly string[], current: string | null, step: 1 | -1): string | null {
  if (order.length === 0) return null;
  const at = current === null ? -1 : order.indexOf(current);
  if (at < 0) return step === 1 ? order[0]! : order[order.length - 1]!;
  return order[Math.min(order.length - 1, Math.max(0, at + step))]!;
}

/** The step an arrow key makes; none for any other key. */
export function arrowStep(code: string): 1 | -1 | null {
  if (code === 'ArrowDown' || code === 'ArrowRight') return 1;
  if (code === 'ArrowUp' || code === 'ArrowLeft') return -1;
  return null;
}
