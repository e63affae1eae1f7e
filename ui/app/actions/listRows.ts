import type { ActionGroup } from './actionRules';

/** What the dialog's list shows of a group: its name and how many steps it has. */
export interface ListRow {
  id: string;
  name: string;
  steps: number;
}

export function listRows(groups: readonly ActionGroup[]): ListRow[] {
  return groups.map((g) => ({ id: g.id, name: g.name, steps: g.actions.length }));
}

/** True when both lists show the same: a step edited in place changes no row. */
export function sameRows(a: readonly ListRow[], b: readonly ListRow[]): boolean {
  return a.length === b.length && a.every((row, i) => row.id === b[i]!.id && row.name === b[i]!.name && row.steps === b[i]!.steps);
}
