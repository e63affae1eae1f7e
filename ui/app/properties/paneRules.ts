// Selection and drag rules of the properties pane.
import type { FieldName } from '../../kit/records';
import { fieldType } from '../form';
import type { PropertyGroup } from '../groups';

export interface PaneSelection {
  /** The multi-selection, in the order its fields entered it. */
  selected: readonly FieldName[];
  lastClicked: FieldName | null;
}

export const noPaneSelection: PaneSelection = { selected: [], lastClicked: null };

export interface ClickKeys {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/**
 * A click on a row. Shift selects the range from the last clicked row (in pane order);
 * Ctrl/Cmd toggles the row; a plain click selects the row alone and makes it the selected
 * property. Shift without an earlier click counts as if it were not held.
 */
export function clickRow(
  selection: PaneSelection,
  field: FieldName,
  keys: ClickKeys,
  paneOrder: readonly FieldName[],
): { selection: PaneSelection; selectProperty: boolean } {
  const { selected, lastClicked } = selection;
  if (keys.shiftKey && lastClicked !== null) {
    const from = paneOrder.indexOf(lastClicked);
    const to = paneOrder.indexOf(field);
    if (from < 0 || to < 0) return { selection, selectProperty: false };
    const range = paneOrder.slice(Math.min(from, to), Math.max(from, to) + 1);
    return { selection: { selected: range, lastClicked }, selectProperty: false };
  }
  if (keys.ctrlKey || keys.metaKey) {
    const next = selected.includes(field) ? selected.filter((f) => f !== field) : [...selected, field];
    return { selection: { selected: next, lastClicked: field }, selectProperty: false };
  }
  return { selection: { selected: [field], lastClicked: field }, selectProperty: true };
}

/** Fields that joined a group leave the multi-selection. */
export function pruneSelection(selection: PaneSelection, paneOrder: readonly FieldName[]): PaneSelection {
  const kept = selection.selected.filter((f) => paneOrder.includes(f));
  return kept.length === selection.selected.length ? selection : { ...selection, selected: kept };
}

/**
 * What a row drags: the multi-selection's ungrouped fields of the row's type when the row is
 * among them and there is more than one; otherwise the row's field alone.
 */
export function draggedFields(field: FieldName, selected: readonly FieldName[], ungrouped: readonly FieldName[]): FieldName[] {
  if (!selected.includes(field)) return [field];
  const type = fieldType(field);
  const sameType = selected.filter((f) => ungrouped.includes(f) && fieldType(f) === type);
  return sameType.length > 1 ? sameType : [field];
}

export type PushState = 'no-group' | 'enabled' | 'mismatch';

/** Whether a field can be pushed into the active group. */
export function pushState(field: FieldName, activeGroup: PropertyGroup | undefined): PushState {
  if (!activeGroup) return 'no-group';
  return activeGroup.dataType === null || activeGroup.dataType === fieldType(field) ? 'enabled' : 'mismatch';
}

/**
 * The row a key moves the focus to from a row: Up and Down step through the pane's order, Home
 * and End go to its ends; null for any other key, and where the pane ends.
 */
export function steppedField(key: string, field: FieldName, paneOrder: readonly FieldName[]): FieldName | null {
  const at = paneOrder.indexOf(field);
  if (at < 0 || paneOrder.length === 0) return null;
  const to = key === 'ArrowDown' ? at + 1 : key === 'ArrowUp' ? at - 1 : key === 'Home' ? 0 : key === 'End' ? paneOrder.length - 1 : -1;
  return to >= 0 && to < paneOrder.length && to !== at ? paneOrder[to]! : null;
}

/**
 * The row whose push button takes the focus when a property is pushed into a group from the
 * keyboard, as the pushed row leaves the pane: the next row, else the one before; null when the
 * pushed row was the last one left.
 */
export function rowAfterPush(field: FieldName, paneOrder: readonly FieldName[]): FieldName | null {
  const at = paneOrder.indexOf(field);
  if (at < 0) return null;
  return paneOrder[at + 1] ?? paneOrder[at - 1] ?? null;
}
