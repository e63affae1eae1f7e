// Selection in a list of ids: a set of ids and the id the next range starts from (the groups
// pane's cards, the actions dialog's list).

export interface ListSelection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export const emptyListSelection: ListSelection = { selected: new Set(), anchor: null };

export interface ClickModifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/**
 * A click on the id. Shift selects the range from the anchor, Ctrl/Cmd toggles the id; both
 * are handled here. A plain click empties the selection and is left to the caller (handled false).
 */
export function clickInList(
  selection: ListSelection,
  id: string,
  keys: ClickModifiers,
  order: readonly string[],
): { selection: ListSelection; handled: boolean } {
  if (keys.shiftKey) {
    const anchor = selection.anchor ?? id;
    const from = order.indexOf(anchor);
    const to = order.indexOf(id);
    if (from < 0 || to < 0) return { selection: { selected: new Set([id]), anchor: id }, handled: true };
    const range = order.slice(Math.min(from, to), Math.max(from, to) + 1);
    return { selection: { selected: new Set(range), anchor }, handled: true };
  }
  if (keys.ctrlKey || keys.metaKey) {
    const selected = new Set(selection.selected);
    if (selected.has(id)) selected.delete(id);
    else selected.add(id);
    return { selection: { selected, anchor: id }, handled: true };
  }
  return { selection: { selected: new Set(), anchor: id }, handled: false };
}

export function selectAllInList(order: readonly string[]): ListSelection {
  return { selected: new Set(order), anchor: order.length > 0 ? order[order.length - 1]! : null };
}

/** Ids that left the list leave the selection. */
export function pruneListSelection(selection: ListSelection, order: readonly string[]): ListSelection {
  const present = new Set(order);
  const kept = [...selection.selected].filter((id) => present.has(id));
  if (kept.length === selection.selected.size) return selection;
  return { selected: new Set(kept), anchor: selection.anchor };
}
