// The save of the form: one edit per changed file, the write with its progress, and the refresh
// of the list and the form from what was written.
import { onWriteProgress, readMetadata, writeMetadata, type Unlisten } from '../../kit/bridge';
import { errorText } from '../../kit/errorText';
import type { ReadRecord, WriteProgress, WriteResult } from '../../kit/records';
import { frameBatch } from '../../kit/frameBatch';
import { filesStore } from '../files';
import { editorStore, formFromOriginals, recordToForm, type EditorState } from '../form';
import { saveOptionsStore, type OutputKind } from './saveOptionsStore';
import {
  INVALID_FORM_ERROR,
  PROGRESS_SUBSCRIBE_ERROR_PREFIX,
  buildEdits,
  failedResult,
  progressKey,
  renamesOf,
} from './saveRules';

const get = () => editorStore.getState();
const set = (partial: Partial<EditorState>) => editorStore.setState(partial);

/** Writes the form's draft into the loaded files; every failure comes back as a result. */
export async function saveForm(): Promise<WriteResult[]> {
  const form = get();
  if (form.draftForPaths.length === 0 || form.touched.size === 0) return [];
  if (form.saveState !== 'idle') return [...form.saveResults];

  if (Object.keys(form.validationErrors).length > 0) {
    const refused = form.draftForPaths.map((path) => failedResult(path, INVALID_FORM_ERROR));
    set({ saveResults: refused, saveState: 'done', saveProgress: [] });
    return refused;
  }

  const options = { ...saveOptionsStore.getState() };
  const edits = buildEdits(form, options, filesStore.getState().files);
  if (edits.length === 0) {
    set({ saveResults: [], saveState: 'done', saveProgress: [] });
    return [];
  }

  const seen = new Set<string>();
  // One state change per drawn frame, however many payloads arrived since the last one.
  const arrived = frameBatch<WriteProgress>((batch) => set({ saveProgress: [...get().saveProgress, ...batch] }));
  let unlisten: Unlisten;
  try {
    unlisten = await onWriteProgress((progress: WriteProgress) => {
      const key = progressKey(progress);
      if (seen.has(key)) return;
      seen.add(key);
      arrived.push(progress);
    });
  } catch (error) {
    const failed = edits.map((edit) => failedResult(edit.path, PROGRESS_SUBSCRIBE_ERROR_PREFIX + errorText(error)));
    set({ saveResults: failed, saveState: 'done', saveProgress: [] });
    return failed;
  }

  set({ saveState: 'saving', saveProgress: [], saveResults: [] });
  let results: WriteResult[] = [];
  try {
    let written: WriteResult[] | undefined;
    try {
      written = await writeMetadata(edits);
    } catch (error) {
      arrived.flush();
      // Refused as a whole (a path outside the opened folders, no FFmpeg): nothing was written.
      console.error('[korvel] write IPC rejected', error);
      const text = errorText(error);
      results = edits.map((edit) => failedResult(edit.path, text));
      set({ saveResults: results, saveState: 'done' });
    }
    if (written) {
      arrived.flush();
      results = written;
      set({ saveResults: results, saveState: 'done' });
      await refresh(edits.map((edit) => edit.path), results, options.output);
    }
  } finally {
    unlisten();
    arrived.cancel();
    const pending = get().pendingSelection;
    if (pending) {
      set({ pendingSelection: null });
      get().loadFromSelection(pending);
    }
  }
  return results;
}

/** Reads the written files again; the list and the form follow them, renamed files in place. */
async function refresh(editedPaths: readonly string[], results: readonly WriteResult[], output: OutputKind): Promise<void> {
  try {
    const renames = renamesOf(results, output);
    const renamedFrom = new Map([...renames].map(([from, to]) => [to, from]));
    const records: ReadRecord[] = await readMetadata(editedPaths.map((path) => renames.get(path) ?? path));

    filesStore.getState().replaceFiles(records, renamedFrom);

    const { originals, draftForPaths } = get();
    const nextOriginals = new Map(originals);
    for (const record of records) nextOriginals.set(record.path, recordToForm(record));
    for (const oldPath of renames.keys()) nextOriginals.delete(oldPath);
    const loaded = draftForPaths.map((path) => renames.get(path) ?? path);
    set(formFromOriginals(loaded, nextOriginals));
  } catch {
    // The write is done and its results stand; the list and the form keep what they had.
  }
}
