// The run of an action group over the ticked files: one edit per changed file, all written in one
// call, then the edited files read again so the list and the form show what is on disk.
import { readMetadata, writeMetadata } from '../../kit/bridge';
import { toast } from '../../kit/controls/toast';
import { errorText } from '../../kit/errorText';
import { translate } from '../../kit/i18n/translate';
import type { ReadRecord, WriteResult } from '../../kit/records';
import { filesStore } from '../files';
import { runActionsOnFile, type ActionEdit, type ActionGroup } from './actionRules';

/** Longest stretch of edit building before the page gets its turn again. */
export const SLICE_MS = 16;

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The same edits as `runActionGroup`, built in slices of at most about `sliceMs` each, so a long
 * list never holds the page.
 */
export async function buildEditsInSlices(
  group: Pick<ActionGroup, 'actions'>,
  records: readonly ReadRecord[],
  sliceMs = SLICE_MS,
): Promise<ActionEdit[]> {
  const edits: ActionEdit[] = [];
  let sliceStart = performance.now();
  for (let i = 0; i < records.length; i++) {
    const edit = runActionsOnFile(group, records[i]!, i + 1);
    if (edit) edits.push(edit);
    if (performance.now() - sliceStart >= sliceMs && i + 1 < records.length) {
      await yieldToPage();
      sliceStart = performance.now();
    }
  }
  return edits;
}

/** The ticked files in list order. */
export function tickedRecords(): ReadRecord[] {
  const { files, selectedPaths } = filesStore.getState();
  const ticked = new Set(selectedPaths);
  return files.filter((file) => ticked.has(file.path));
}

function count(results: readonly WriteResult[]) {
  const by = (status: WriteResult['status']) => results.filter((r) => r.status === status).length;
  return { ok: by('Ok'), fb: by('Fallback'), fail: by('Failed') };
}

let inFlight = false;

/**
 * Runs the group over the ticked files. `setRunning` is told when the write starts and when the
 * run ends; a call while another run is under way does nothing.
 */
export async function runActions(group: ActionGroup, setRunning: (running: boolean) => void = () => {}): Promise<void> {
  if (inFlight) return;
  inFlight = true;
  let running = false;
  try {
    const edits = await buildEditsInSlices(group, tickedRecords());
    if (edits.length === 0) {
      toast.info(translate('actions.toast-no-changes-body'), { title: translate('actions.toast-no-changes-title') });
      return;
    }
    running = true;
    setRunning(true);
    let results: WriteResult[];
    try {
      results = await writeMetadata(edits);
    } catch (error) {
      toast.error(errorText(error), { title: translate('actions.toast-run-err-title') });
      return;
    }
    const { ok, fb, fail } = count(results);
    try {
      const records = await readMetadata(edits.map((edit) => edit.path));
      // What `replaceFile` does for each record, as one change of the list: a thousand changes
      // would each re-run every view of the list.
      const fresh = new Map(records.map((record) => [record.path, record]));
      filesStore.setState((state) => ({ files: state.files.map((file) => fresh.get(file.path) ?? file) }));
    } catch {
      // The list keeps the records it had.
    }
    const title = translate('actions.toast-run-title', { name: group.name });
    if (fail > 0) toast.error(translate('actions.toast-run-mixed', { ok, fb, fail }), { title });
    else if (fb > 0) toast.warn(translate('actions.toast-run-fb', { ok, fb }), { title });
    else toast.success(translate('actions.toast-run-ok', { n: ok }), { title });
  } finally {
    inFlight = false;
    if (running) setRunning(false);
  }
}
