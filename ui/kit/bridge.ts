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
 * `unlisten(id)` ends the subscription. Here `listen` parses the payloads and gives back the
 * function that ends the subscription, and `invoke` resolves with the
 * ok value and rejects with the err value exactly as sent; when the page runs without the shell
 * (a plain browser) or the shell answers something that is not an envelope, it rejects with an
 * Error whose message says so.
 *
 * Besides its own commands the page uses these shell operations: "plugin:app|version",
 * "plugin:window|set_theme" {theme}, "plugin:dialog|open" {title, multiple, directory, filters:
 * [{name, extensions}]} answering one path, a list of paths or null, and
 * "plugin:opener|reveal_item_in_dir" {path}. Files dropped on the window arrive as the event
 * "korvel://drag-drop" with the payload {"paths": [...]} (native paths).
 */

import type { MetadataEdit, ReadRecord, ScanProgress, ScanResult, WriteProgress, WriteResult } from './records';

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

/** Calls a native command or shell operation; resolves with its result, rejects with its error value. */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = ipc();
  if (!shell) throw new BridgeUnavailableError(`"${cmd}"`);
  const reply = await shell.invoke(cmd, JSON.stringify(args));
  return openEnvelope(cmd, reply) as T;
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const shell = ipc();
  if (!shell) throw new BridgeUnavailableError(`listening to "${event}"`);
  const id = shell.listen(event, (payloadJson) => {
    let payload: unknown;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      return; // not JSON: nothing a listener could use
    }
    handler(payload as T);
  });
  return () => shell.unlisten(id);
}

/** The program's version as the shell reports it ("1.1.6"). */
export async function getAppVersion(): Promise<string> {
  const version = await invoke<unknown>('plugin:app|version');
  if (typeof version !== 'string') throw new Error('the shell reported the version as something other than a text');
  return version;
}

/** Sets the main window's theme (null: follow the system), so the native title bar matches the page. */
export async function setWindowTheme(theme: 'light' | 'dark' | null): Promise<void> {
  await invoke<unknown>('plugin:window|set_theme', { theme });
}

export const SCAN_PROGRESS_EVENT = 'korvel://scan-progress';
export const WRITE_PROGRESS_EVENT = 'korvel://write-progress';
export const DRAG_DROP_EVENT = 'korvel://drag-drop';

/** Reads each file's facts and tags; one record per path, in the order of paths. */
export function readMetadata(paths: readonly string[]): Promise<ReadRecord[]> {
  return invoke<ReadRecord[]>('korvel_read_metadata', { paths });
}

/** Lets the native side write these paths later. */
export async function trustPaths(paths: readonly string[]): Promise<void> {
  await invoke<unknown>('korvel_trust_paths', { paths });
}

/** Lists the video files of a folder; progress arrives through `onScanProgress` meanwhile. */
export function scanFolder(root: string, recursive: boolean): Promise<ScanResult> {
  return invoke<ScanResult>('korvel_scan_folder', { root, recursive });
}

export function onScanProgress(callback: (progress: ScanProgress) => void): Promise<Unlisten> {
  return listen<ScanProgress>(SCAN_PROGRESS_EVENT, callback);
}

/** Writes the edits; one result per edit after the native side drops repeated paths. */
export function writeMetadata(edits: readonly MetadataEdit[]): Promise<WriteResult[]> {
  return invoke<WriteResult[]>('korvel_write_metadata', { edits, keepBackup: false });
}

export function onWriteProgress(callback: (progress: WriteProgress) => void): Promise<Unlisten> {
  return listen<WriteProgress>(WRITE_PROGRESS_EVENT, callback);
}

/** Shows the file in the system's file manager. */
export async function revealInFolder(path: string): Promise<void> {
  await invoke<unknown>('plugin:opener|reveal_item_in_dir', { path });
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

/** The shell's file-open dialog: the chosen paths, or null when it was cancelled. */
export async function openDialog(options: OpenDialogOptions): Promise<string[] | null> {
  const answer = await invoke<unknown>('plugin:dialog|open', { ...options, filters: options.filters ?? [] });
  if (answer === null || answer === undefined) return null;
  if (typeof answer === 'string') return [answer];
  if (Array.isArray(answer) && answer.every((path) => typeof path === 'string')) return answer;
  throw new Error('the file dialog answered something other than a path or a list of paths');
}

/** Subscribes to files and folders dropped on the window; drops without paths are passed over. */
export function onDragDrop(callback: (paths: string[]) => void): Promise<Unlisten> {
  return listen<unknown>(DRAG_DROP_EVENT, (payload) => {
    const paths: unknown =
      typeof payload === 'object' && payload !== null ? Reflect.get(payload, 'paths') : undefined;
    if (!Array.isArray(paths)) return;
    const texts = paths.filter((path): path is string => typeof path === 'string' && path !== '');
    if (texts.length > 0) callback(texts);
  });
}
