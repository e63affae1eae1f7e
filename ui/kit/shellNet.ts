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
import { z } from 'zod';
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

const nothing = z.null();
const requestId = z.number();

const responseHeadSchema = z.object({
  status: z.number(),
  rid: requestId.optional(),
  headers: z
    .union([z.array(z.tuple([z.string(), z.string()])), z.record(z.string(), z.string())])
    .optional(),
});

const bodySchema = z.union([
  z.array(z.number()).transform((bytes) => Uint8Array.from(bytes)),
  z.object({ base64: z.string() }).transform(({ base64 }) => base64UrlDecode(base64)),
]);

/** GET through the shell's HTTP client: the status, the headers and the body's exact bytes. */
export async function httpGet(url: string): Promise<HttpResponse> {
  const rid = await invoke(
    'plugin:http|fetch',
    requestId,
    { clientConfig: { method: 'GET', url, headers: [], data: null } },
    "the HTTP client's request id",
  );
  const head = await invoke('plugin:http|fetch_send', responseHeadSchema, { rid }, "the HTTP client's response");
  const body = await invoke('plugin:http|fetch_read_body', bodySchema, { rid: head.rid ?? rid }, "the HTTP client's body");
  const headers = Array.isArray(head.headers) ? head.headers : Object.entries(head.headers ?? {});
  return { status: head.status, headers, body };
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

const offerSchema = z.object({ rid: requestId, version: z.string() }).nullable();

/** Asks the updater for a newer version: the offer, or null when there is none. */
export function updaterCheck(): Promise<UpdateOffer | null> {
  return invoke('plugin:updater|check', offerSchema, {}, "the updater's offer");
}

/** The download's events; `rid` names the offer they belong to. */
const downloadPayloadSchema = z.discriminatedUnion('event', [
  z.object({
    rid: requestId.optional(),
    event: z.literal('Started'),
    data: z.object({ contentLength: z.number().nullish() }).optional(),
  }),
  z.object({ rid: requestId.optional(), event: z.literal('Progress'), data: z.object({ chunkLength: z.number() }) }),
  z.object({ rid: requestId.optional(), event: z.literal('Finished') }),
]);

function downloadEvent(payload: z.output<typeof downloadPayloadSchema>): DownloadEvent {
  switch (payload.event) {
    case 'Started':
      return { event: 'Started', contentLength: payload.data?.contentLength ?? null };
    case 'Progress':
      return { event: 'Progress', chunkLength: payload.data.chunkLength };
    case 'Finished':
      return { event: 'Finished' };
  }
}

/** Downloads and verifies the offered package, reporting its start and every chunk. */
export async function updaterDownload(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = await listen(UPDATER_DOWNLOAD_EVENT, downloadPayloadSchema, (payload) => {
    if (payload.rid === undefined || payload.rid === offer.rid) onEvent(downloadEvent(payload));
  });
  try {
    await invoke('plugin:updater|download', nothing, { rid: offer.rid });
  } finally {
    stop();
  }
}

/** Installs the downloaded package; the program closes and starts again updated. */
export async function updaterInstall(offer: UpdateOffer): Promise<void> {
  await invoke('plugin:updater|install', nothing, { rid: offer.rid });
}

/** Opens an address with the system's handler (the shell allows web, mail and telephone links). */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', nothing, { url });
}

/** Closes the main window, which ends the program. */
export async function closeMainWindow(): Promise<void> {
  await invoke('plugin:window|close', nothing);
}
