/**
 * The shell's network facilities as the page uses them: the HTTP client (GET only, limited by the
 * permission list to the channel's paths on the maker's API host) and the updater.
 *
 *   plugin:http|fetch            {"clientConfig": {"method", "url", "headers": [[name, value]...],
 *                                  "data": null}}                  -> rid (number)
 *   plugin:http|fetch_send       {"rid"}  -> {"status", "statusText", "url", "headers": [[name, value]...], "rid"}
 *   plugin:http|fetch_read_body  {"rid"}  -> the body's bytes: a list of numbers 0..255, or
 *                                            {"base64": text}
 *   plugin:http|fetch_cancel     {"rid"}  -> null
 *   plugin:updater|check         {}       -> null (nothing newer) | {"rid", "version", "currentVersion"?,
 *                                            "date"?, "body"?}
 *   plugin:updater|download      {"rid"}  -> null once the package is received and verified; meanwhile
 *                                            the event "korvel://updater-download" carries
 *                                            {"rid"?, "event": "Started", "data": {"contentLength"?}},
 *                                            {"rid"?, "event": "Progress", "data": {"chunkLength"}},
 *                                            {"rid"?, "event": "Finished"}
 *   plugin:updater|install       {"rid"}  -> null; the program then closes and starts updated
 *   plugin:opener|open_url       {"url"}  -> null
 *   plugin:window|close          {}       -> null
 */
import { base64UrlDecode } from './base64url';
import { invoke, listen } from './bridge';

export interface HttpResponse {
  status: number;
  headers: ReadonlyArray<readonly [string, string]>;
  body: Uint8Array;
}

/** A response header's value; names compare without regard to case. */
export function responseHeader(response: HttpResponse, name: string): string | null {
  const wanted = name.toLowerCase();
  const found = response.headers.find(([key]) => key.toLowerCase() === wanted);
  return found ? found[1] : null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function bodyBytes(value: unknown): Uint8Array {
  if (Array.isArray(value) && value.every((b) => typeof b === 'number')) return Uint8Array.from(value as number[]);
  if (isObject(value) && typeof value.base64 === 'string') return base64UrlDecode(value.base64);
  if (value instanceof Uint8Array) return value;
  throw new Error('the HTTP client answered a body that is not bytes');
}

function headerList(value: unknown): [string, string][] {
  if (Array.isArray(value))
    return value.filter(
      (pair): pair is [string, string] => Array.isArray(pair) && typeof pair[0] === 'string' && typeof pair[1] === 'string',
    );
  if (isObject(value))
    return Object.entries(value).filter((pair): pair is [string, string] => typeof pair[1] === 'string');
  return [];
}

/** GET through the shell's HTTP client: the status, the headers and the body's exact bytes. */
export async function httpGet(url: string): Promise<HttpResponse> {
  const rid = await invoke<unknown>('plugin:http|fetch', {
    clientConfig: { method: 'GET', url, headers: [], data: null },
  });
  if (typeof rid !== 'number') throw new Error('the HTTP client answered no request id');
  const head = await invoke<unknown>('plugin:http|fetch_send', { rid });
  if (!isObject(head) || typeof head.status !== 'number') throw new Error('the HTTP client answered no status');
  const bodyRid = typeof head.rid === 'number' ? head.rid : rid;
  const body = bodyBytes(await invoke<unknown>('plugin:http|fetch_read_body', { rid: bodyRid }));
  return { status: head.status, headers: headerList(head.headers), body };
}

export interface UpdateOffer {
  rid: number;
  version: string;
}

export type DownloadEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export const UPDATER_DOWNLOAD_EVENT = 'korvel://updater-download';

/** Asks the updater for a newer version: the offer, or null when there is none. */
export async function updaterCheck(): Promise<UpdateOffer | null> {
  const answer = await invoke<unknown>('plugin:updater|check', {});
  if (answer === null || answer === undefined) return null;
  if (!isObject(answer) || typeof answer.rid !== 'number' || typeof answer.version !== 'string')
    throw new Error('the updater answered an offer without a version');
  return { rid: answer.rid, version: answer.version };
}

function downloadEvent(payload: unknown, rid: number): DownloadEvent | null {
  if (!isObject(payload)) return null;
  if (typeof payload.rid === 'number' && payload.rid !== rid) return null;
  const data = isObject(payload.data) ? payload.data : {};
  switch (payload.event) {
    case 'Started':
      return { event: 'Started', contentLength: typeof data.contentLength === 'number' ? data.contentLength : null };
    case 'Progress':
      return typeof data.chunkLength === 'number' ? { event: 'Progress', chunkLength: data.chunkLength } : null;
    case 'Finished':
      return { event: 'Finished' };
    default:
      return null;
  }
}

/** Downloads and verifies the offered package, reporting its start and every chunk. */
export async function updaterDownload(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = await listen<unknown>(UPDATER_DOWNLOAD_EVENT, (payload) => {
    const event = downloadEvent(payload, offer.rid);
    if (event) onEvent(event);
  });
  try {
    await invoke<unknown>('plugin:updater|download', { rid: offer.rid });
  } finally {
    stop();
  }
}

/** Installs the downloaded package; the program closes and starts again updated. */
export async function updaterInstall(offer: UpdateOffer): Promise<void> {
  await invoke<unknown>('plugin:updater|install', { rid: offer.rid });
}

/** Opens an address with the system's handler (the shell allows web, mail and telephone links). */
export async function openUrl(url: string): Promise<void> {
  await invoke<unknown>('plugin:opener|open_url', { url });
}

/** Closes the main window, which ends the program. */
export async function closeMainWindow(): Promise<void> {
  await invoke<unknown>('plugin:window|close');
}
