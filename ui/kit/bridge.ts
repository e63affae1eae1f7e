/**
 * The page's only door to the native shell.
 *
 * The shell injects `window.__KORVEL_IPC__` before the page's scripts run. Its
 * `invoke(cmd, argsJson)` takes a command name (korvel's own commands such as
 * "korvel_read_metadata", or shell operations named "plugin:<facility>|<operation>", e.g.
 * "plugin:app|version", "plugin:window|set_theme") and the arguments as JSON text of one object,
 * and always resolves with the JSON text of an envelope: {"ok": value} when the call succeeded,
 * {"err": value} when it failed (a korvel command sends its AppError {kind, message}; the shell
 * sends its own error value for a refused or unknown operation). JSON text travels both ways
 * because the webview's value bridge neither keeps key order nor copes with non-cloneable values.
 * `listen(event, handler)` subscribes to a native event ("korvel://scan-progress", ...) and answers
 * the subscription's id; the shell calls handler with the JSON text of each payload, and
 * `unlisten(id)` ends the subscription.
 *
 * Nothing the native side sends is taken on trust: every ok value and every event payload is
 * checked against the schema of what it should be (kit/records.ts) before anyone sees it. So
 * `invoke` resolves with the ok value once it fits, and rejects with the err value exactly as sent;
 * when the page runs without the shell (a plain browser), or the shell answers something that is
 * not an envelope or an ok value that does not fit, it rejects with an Error whose message says
 * which call it was and what does not fit. `listen` hands each payload that fits to its handler;
 * one that is not JSON or does not fit is reported on the console and dropped.
 *
 * Besides its own commands the page uses these shell operations: "plugin:app|version",
 * "plugin:window|set_theme" {theme}, "plugin:dialog|open" {title, multiple, directory, filters:
 * [{name, extensions}]} answering one path, a list of paths or null, and
 * "plugin:opener|reveal_item_in_dir" {path}. Files dropped on the window arrive as the event
 * "korvel://drag-drop" with the payload {"paths": [...]} (native paths).
 */

import { z } from 'zod';
import {
  readRecordSchema,
  scanProgressSchema,
  scanResultSchema,
  writeProgressSchema,
  writeResultSchema,
  type MetadataEdit,
  type ReadRecord,
  type ScanProgress,
  type ScanResult,
  type WriteProgress,
  type WriteResult,
} from './records';

export type Unlisten = () => void;

export interface KorvelIpc {
  invoke(cmd: string, argsJson: string): Promise<string>;
  listen(event: string, handler: (payloadJson: string) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __KORVEL_IPC__?: KorvelIpc;
  }
}

export class BridgeUnavailableError extends Error {
  constructor(what: string) {
    super(`Korvel's native shell is not available (window.__KORVEL_IPC__ is missing), so ${what} cannot run`);
    this.name = 'BridgeUnavailableError';
  }
}

/** An answer or payload of the native side that is not what it should be. */
export class MalformedAnswerError extends Error {
  constructor(what: string, problem: string) {
    super(`${what} is malformed: ${problem}`);
    this.name = 'MalformedAnswerError';
  }
}

function ipc(): KorvelIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__KORVEL_IPC__;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function openEnvelope(cmd: string, reply: unknown): unknown {
  let envelope: unknown;
  try {
    envelope = typeof reply === 'string' ? JSON.parse(reply) : undefined;
  } catch {
    envelope = undefined;
  }
  if (isRecord(envelope)) {
    if ('ok' in envelope) return envelope.ok;
    if ('err' in envelope) throw envelope.err;
  }
  throw new Error(`the shell's answer to "${cmd}" is not an {"ok"} or {"err"} envelope`);
}

/** Where in the value a problem lies: `[0].part_of_set.disc`. */
function placeOf(path: readonly PropertyKey[]): string {
  return path.map((key) => (typeof key === 'number' ? `[${key}]` : `.${String(key)}`)).join('').replace(/^\./, '');
}

/** The first few problems of a value that does not fit its schema, in one line. */
function problemsOf(error: z.ZodError): string {
  const shown = error.issues.slice(0, 3).map((issue) => {
    const place = placeOf(issue.path);
    return place ? `${place}: ${issue.message}` : issue.message;
  });
  const more = error.issues.length - shown.length;
  return shown.join('; ') + (more > 0 ? ` (and ${more} more)` : '');
}

/** The value as its schema reads it, or the error that says what does not fit. */
function checked<S extends z.ZodType>(schema: S, value: unknown, what: string): z.output<S> {
  const result = schema.safeParse(value);
  if (!result.success) throw new MalformedAnswerError(what, problemsOf(result.error));
  return result.data;
}

/**
 * Calls a native command or shell operation; resolves with its result once it fits `answer`,
 * rejects with its error value as sent. `what` names the answer in the error of one that does
 * not fit.
 */
export async function invoke<S extends z.ZodType>(
  cmd: string,
  answer: S,
  args: Record<string, unknown> = {},
  what = `the shell's answer to "${cmd}"`,
): Promise<z.output<S>> {
  const shell = ipc();
  if (!shell) throw new BridgeUnavailableError(`"${cmd}"`);
  const reply = await shell.invoke(cmd, JSON.stringify(args));
  return checked(answer, openEnvelope(cmd, reply), what);
}

/**
 * Subscribes to a native event; resolves with the function that ends the subscription. Only
 * payloads that fit `payload` reach the handler.
 */
export async function listen<S extends z.ZodType>(
  event: string,
  payload: S,
  handler: (payload: z.output<S>) => void,
): Promise<Unlisten> {
  const shell = ipc();
  if (!shell) throw new BridgeUnavailableError(`listening to "${event}"`);
  const id = shell.listen(event, (payloadJson) => {
    let value: unknown;
    try {
      value = JSON.parse(payloadJson);
    } catch {
      console.error(`[korvel] dropped a "${event}" payload that is not JSON:`, payloadJson);
      return;
    }
    const read = payload.safeParse(value);
    if (!read.success) {
      console.error(`[korvel] dropped a malformed "${event}" payload (${problemsOf(read.error)}):`, payloadJson);
      return;
    }
    handler(read.data);
  });
  return () => shell.unlisten(id);
}

/** The answer of a call that answers nothing. */
const nothing = z.null();

/** The program's version as the shell reports it ("1.1.6"). */
export function getAppVersion(): Promise<string> {
  return invoke('plugin:app|version', z.string());
}

/** Sets the main window's theme (null: follow the system), so the native title bar matches the page. */
export async function setWindowTheme(theme: 'light' | 'dark' | null): Promise<void> {
  await invoke('plugin:window|set_theme', nothing, { theme });
}

export const SCAN_PROGRESS_EVENT = 'korvel://scan-progress';
export const WRITE_PROGRESS_EVENT = 'korvel://write-progress';
export const DRAG_DROP_EVENT = 'korvel://drag-drop';

/** Reads each file's facts and tags; one record per path, in the order of paths. */
export function readMetadata(paths: readonly string[]): Promise<ReadRecord[]> {
  return invoke('korvel_read_metadata', z.array(readRecordSchema), { paths });
}

/** Lets the native side write these paths later. */
export async function trustPaths(paths: readonly string[]): Promise<void> {
  await invoke('korvel_trust_paths', nothing, { paths });
}

/** Lists the video files of a folder; progress arrives through `onScanProgress` meanwhile. */
export function scanFolder(root: string, recursive: boolean): Promise<ScanResult> {
  return invoke('korvel_scan_folder', scanResultSchema, { root, recursive });
}

export function onScanProgress(callback: (progress: ScanProgress) => void): Promise<Unlisten> {
  return listen(SCAN_PROGRESS_EVENT, scanProgressSchema, callback);
}

/** Writes the edits; one result per edit after the native side drops repeated paths. */
export function writeMetadata(edits: readonly MetadataEdit[]): Promise<WriteResult[]> {
  return invoke('korvel_write_metadata', z.array(writeResultSchema), { edits, keepBackup: false });
}

export function onWriteProgress(callback: (progress: WriteProgress) => void): Promise<Unlisten> {
  return listen(WRITE_PROGRESS_EVENT, writeProgressSchema, callback);
}

/** Shows the file in the system's file manager. */
export async function revealInFolder(path: string): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', nothing, { path });
}

export interface DialogFilter {
  name: string;
  extensions: readonly string[];
}

export interface OpenDialogOptions {
  title: string;
  multiple: boolean;
  directory: boolean;
  filters?: readonly DialogFilter[];
}

const dialogAnswerSchema = z.union([z.null(), z.string(), z.array(z.string())], {
  error: 'expected a path, a list of paths or null',
});

/** The shell's file-open dialog: the chosen paths, or null when it was cancelled. */
export async function openDialog(options: OpenDialogOptions): Promise<string[] | null> {
  const answer = await invoke(
    'plugin:dialog|open',
    dialogAnswerSchema,
    { ...options, filters: options.filters ?? [] },
    "the file dialog's answer",
  );
  return typeof answer === 'string' ? [answer] : answer;
}

/** What the window sends about a drag from the desktop; only a drop carries paths. */
const dragDropSchema = z.object({ type: z.string().optional(), paths: z.array(z.string()).optional() });

/** Subscribes to files and folders dropped on the window; drops without paths are passed over. */
export function onDragDrop(callback: (paths: string[]) => void): Promise<Unlisten> {
  return listen(DRAG_DROP_EVENT, dragDropSchema, ({ paths = [] }) => {
    const texts = paths.filter((path) => path !== '');
    if (texts.length > 0) callback(texts);
  });
}
