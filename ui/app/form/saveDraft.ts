// Writes the draft into the loaded files in place and reads them back into the list.
import { readMetadata, writeMetadata } from '../../kit/bridge';
import { errorText } from '../../kit/errorText';
import type { MetadataEdit, WriteResult } from '../../kit/records';
import { filesStore } from '../files/filesStore';
import { buildEdit } from './formRules';
import type { EditorState } from './editorStore';

type Store = { getState: () => EditorState; setState: (partial: Partial<EditorState>) => void };

const failedResult = (path: string, error: string): WriteResult => ({
  path,
  final_path: null,
  status: 'Failed',
  fallback_level: 'None',
  normalized: false,
  normalize_duration_ms: null,
  sidecar_path: null,
  backup_path: null,
  error,
});

export const INVALID_FORM_TEXT = 'Có trường nhập sai định dạng. Vui lòng sửa trước khi lưu.';

export async function saveDraft(store: Store): Promise<WriteResult[]> {
  const { draftForPaths, draft, originals, touched, saveState, validationErrors, saveResults } = store.getState();
  if (draftForPaths.length === 0 || touched.size === 0) return [];
  if (saveState !== 'idle') return [...saveResults];
  if (Object.keys(validationErrors).length > 0) {
    const refused = draftForPaths.map((path) => failedResult(path, INVALID_FORM_TEXT));
    store.setState({ saveResults: refused, saveState: 'done', saveProgress: [] });
    return refused;
  }
  const edits: MetadataEdit[] = [];
  for (const path of draftForPaths) {
    const original = originals.get(path);
    if (!original) continue;
    const core = buildEdit(path, draft, original, touched);
    if (core) edits.push({ ...core, output: { kind: 'overwrite' }, rename_to: null });
  }
  if (edits.length === 0) {
    store.setState({ saveResults: [], saveState: 'done', saveProgress: [] });
    return [];
  }
  store.setState({ saveState: 'saving', saveProgress: [], saveResults: [] });
  let results: WriteResult[];
  try {
    results = await writeMetadata(edits);
  } catch (error) {
    console.error('[korvel] write IPC rejected', error);
    results = edits.map((edit) => failedResult(edit.path, errorText(error)));
    store.setState({ saveResults: results, saveState: 'done' });
    return finish(store, results);
  }
  store.setState({ saveResults: results, saveState: 'done' });
  try {
    const records = await readMetadata(edits.map((edit) => edit.path));
    for (const record of records) filesStore.getState().replaceFile(record);
  } catch {
    // The list keeps its old records.
  }
  return finish(store, results);
}

function finish(store: Store, results: WriteResult[]): WriteResult[] {
  // Nothing shows the results yet, so the next save may start at once.
  const pending = store.getState().pendingSelection;
  store.setState({ saveState: 'idle', pendingSelection: null });
  if (pending) store.getState().loadFromSelection(pending);
  return results;
}
