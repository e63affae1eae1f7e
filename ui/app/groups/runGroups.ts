import { toast } from '../../kit/controls/toast';
import { errorText } from '../../kit/errorText';
import { translate } from '../../kit/i18n/translate';
import type { WriteResult } from '../../kit/records';
import { editorStore } from '../form';
import { filesStore } from '../files';
import { saveForm } from '../save';
import { groupsStore, hasGroupValue, type GroupValue, type PropertyGroup } from './groupsStore';

/** The groups a run writes: those with members and a value, in their order. */
export function valuedGroups(
  groups: readonly PropertyGroup[],
  values: Readonly<Record<string, GroupValue>>,
): { group: PropertyGroup; value: GroupValue }[] {
  return groups.flatMap((group) => {
    const value = Object.hasOwn(values, group.id) ? values[group.id] : undefined;
    return group.memberIds.length > 0 && value !== undefined && hasGroupValue(value) ? [{ group, value }] : [];
  });
}

/** Whether a run can start: a valued group, a ticked file, and no save under way. */
export function canRunGroups(): boolean {
  const { groups, draftValues } = groupsStore.getState();
  return (
    valuedGroups(groups, draftValues).length > 0 &&
    filesStore.getState().selectedPaths.length > 0 &&
    editorStore.getState().saveState !== 'saving'
  );
}

export interface RunCounts {
  ok: number;
  failed: number;
}

/** "Ok" and "Failed" results; a fallback counts as neither. */
export function countResults(results: readonly WriteResult[]): RunCounts {
  let ok = 0;
  let failed = 0;
  for (const result of results) {
    if (result.status === 'Ok') ok++;
    else if (result.status === 'Failed') failed++;
  }
  return { ok, failed };
}

/** The toast that reports a run. */
export function runToast(fields: number, { ok, failed }: RunCounts): { kind: 'success' | 'error'; text: string } {
  if (failed === 0) return { kind: 'success', text: translate('groups.run-success', { fields, ok }) };
  if (ok > 0) return { kind: 'error', text: translate('groups.run-partial', { ok, failed }) };
  return { kind: 'error', text: translate('groups.run-all-failed', { failed }) };
}

let running = false;

/** Writes every valued group into its member fields of every ticked file. */
export async function runGroups(): Promise<void> {
  if (running || !canRunGroups()) return;
  running = true;
  try {
    const { files, selectedPaths } = filesStore.getState();
    const ticked = new Set(selectedPaths);
    const records = files.filter((f) => ticked.has(f.path));
    if (records.length === 0) return;
    const editor = editorStore.getState();
    editor.loadFromSelection(records);
    const { groups, draftValues } = groupsStore.getState();
    let fieldCount = 0;
    for (const { group, value } of valuedGroups(groups, draftValues)) {
      editorStore.getState().broadcastToFields(group.memberIds, value);
      fieldCount += group.memberIds.length;
    }
    if (fieldCount === 0) return;
    try {
      const results = await saveForm();
      const report = runToast(fieldCount, countResults(results));
      if (report.kind === 'success') toast.success(report.text);
      else toast.error(report.text);
    } catch (error) {
      console.error('[korvel] Run All failed', error);
      toast.error(translate('groups.run-error', { detail: errorText(error) }));
    }
  } finally {
    running = false;
  }
}
