// The pure steps of a save: the edits of the loaded files, the results that stand for a save that
// could not run, the renames that a write made, and the counts the results dialog shows.
import type { FieldName, MetadataEdit, ReadRecord, WriteProgress, WriteResult } from '../../kit/records';
import { buildEdit, type FormValues } from '../form';
import { outputMode, type SaveOptions } from './saveOptionsStore';
import { renameTo } from './slug';

export const INVALID_FORM_ERROR = 'Có trường nhập sai định dạng. Vui lòng sửa trước khi lưu.';
export const PROGRESS_SUBSCRIBE_ERROR_PREFIX = 'Không đăng ký được tiến trình lưu: ';

/** A Failed result for a file that was never written. */
export function failedResult(path: string, error: string): WriteResult {
  return {
    path,
    final_path: null,
    status: 'Failed',
    fallback_level: 'None',
    normalized: false,
    normalize_duration_ms: null,
    sidecar_path: null,
    backup_path: null,
    error,
  };
}

export interface EditSource {
  draftForPaths: readonly string[];
  originals: ReadonlyMap<string, FormValues>;
  draft: FormValues;
  touched: ReadonlySet<FieldName>;
}

/** One edit per loaded file that has something to write, in the order of the loaded files. */
export function buildEdits(form: EditSource, options: SaveOptions, records: readonly ReadRecord[]): MetadataEdit[] {
  const byPath = new Map(records.map((record) => [record.path, record]));
  const output = outputMode(options);
  const edits: MetadataEdit[] = [];
  for (const path of form.draftForPaths) {
    const original = form.originals.get(path);
    if (!original) continue;
    const core = buildEdit(path, form.draft, original, form.touched);
    if (!core) continue;
    edits.push({
      ...core,
      output,
      rename_to: renameTo(options.rename, options.slugCase, core, form.draft.title, byPath.get(path)),
    });
  }
  return edits;
}

export const progressKey = (progress: WriteProgress): string => `${progress.index}::${progress.path}`;

/** Old path → new path of every file renamed in place; a copy renames nothing that is listed. */
export function renamesOf(results: readonly WriteResult[], output: SaveOptions['output']): Map<string, string> {
  const renames = new Map<string, string>();
  if (output !== 'overwrite') return renames;
  for (const result of results) {
    if (result.final_path && result.final_path !== result.path) renames.set(result.path, result.final_path);
  }
  return renames;
}

export interface SaveCounts {
  ok: number;
  warnings: number;
  failures: number;
  total: number;
  processed: number;
  percent: number;
}

/** What the results dialog counts: the results once there are any, else the progress so far. */
export function saveCounts(
  done: boolean,
  results: readonly WriteResult[],
  progress: readonly WriteProgress[],
): SaveCounts {
  const counted = done ? results : progress;
  let ok = 0;
  let warnings = 0;
  let failures = 0;
  for (const entry of counted) {
    if (entry.status === 'Ok') ok += 1;
    else if (entry.status === 'Fallback') warnings += 1;
    else failures += 1;
  }
  const total = results.length > 0 ? results.length : (progress.at(-1)?.total ?? 0);
  const processed = results.length > 0 ? results.length : progress.length;
  const percent = total === 0 ? 0 : (processed / total) * 100;
  return { ok, warnings, failures, total, processed, percent };
}

/** The last component of a path, split at either separator. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts.at(-1) ?? path;
}
