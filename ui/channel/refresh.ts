// Fetching the key set and the manifest from the maker's channel service, checking both, and
// taking a newer manifest into the store.
import { httpGet, responseHeader, type HttpResponse } from '../kit/shellNet';
import { channelStore } from './channelStore';
import { issueMessages, keySetSchema, manifestSchema } from './schemas';
import { parseTime } from './timeText';
import type { KeySet } from './types';
import { parseDetachedJws, verifyKeySet, verifyManifestSignature } from './verify';

declare const __KORVEL_API_HOST__: string;

export const API_HOST: string = typeof __KORVEL_API_HOST__ === 'string' ? __KORVEL_API_HOST__ : 'api.quorvane.com';
export const KEYS_URL = `https://${API_HOST}/channel/keys`;
export const MANIFEST_URL = `https://${API_HOST}/channel/manifest`;

const LOG = '[channel]';

let cachedKeySet: KeySet | null = null;

/** Forgets the cached key set (also between tests). */
export function dropCachedKeySet(): void {
  cachedKeySet = null;
}

/** A 2xx response, or null for a failed request or any other status. */
async function get(url: string): Promise<HttpResponse | null> {
  try {
    const response = await httpGet(url);
    return response.status >= 200 && response.status <= 299 ? response : null;
  } catch {
    return null;
  }
}

const decoder = () => new TextDecoder('utf-8', { fatal: true });

export async function fetchKeySet(now: number): Promise<KeySet | null> {
  if (cachedKeySet) {
    const until = parseTime(cachedKeySet.validUntil);
    if (until !== null && until > now) return cachedKeySet;
  }
  const response = await get(KEYS_URL);
  if (!response) return null;
  let raw: unknown;
  try {
    raw = JSON.parse(decoder().decode(response.body));
  } catch {
    return null;
  }
  const parsed = keySetSchema.safeParse(raw);
  if (!parsed.success) return null;
  const verdict = await verifyKeySet(parsed.data, now);
  if (!verdict.ok) {
    console.warn(`${LOG} keyset rejected:`, verdict.reason, verdict.message);
    return null;
  }
  cachedKeySet = parsed.data;
  return parsed.data;
}

/** Takes a verified manifest body into the store when it is valid and newer; true when taken. */
export function acceptManifest(body: Uint8Array): boolean {
  let raw: unknown;
  try {
    raw = JSON.parse(decoder().decode(body));
  } catch (error) {
    console.warn(`${LOG} manifest parse/schema reject:`, error instanceof Error ? error.message : String(error));
    return false;
  }
  const parsed = manifestSchema.safeParse(raw);
  if (!parsed.success) {
    console.warn(`${LOG} manifest parse/schema reject:`, issueMessages(parsed.error).join('; '));
    return false;
  }
  // A replayed or older manifest never replaces a newer one.
  if (parsed.data.manifest_version <= channelStore.getState().manifest.manifest_version) return false;
  channelStore.getState().setManifest(parsed.data);
  return true;
}

/** One refresh of the channel; true when a new manifest was taken. */
export async function refreshChannel(): Promise<boolean> {
  const now = Date.now();
  const keySet = await fetchKeySet(now);
  if (!keySet) return false;
  const response = await get(MANIFEST_URL);
  if (!response) return false;
  const signature = responseHeader(response, 'X-Manifest-Signature');
  if (signature === null) {
    console.warn(`${LOG} manifest missing X-Manifest-Signature`);
    return false;
  }
  const body = response.body;
  let kid: string;
  try {
    kid = parseDetachedJws(signature).header.kid;
  } catch (error) {
    console.warn(`${LOG} bad JWS header:`, error instanceof Error ? error.message : String(error));
    return false;
  }
  const key = keySet.active.find((k) => k.kid === kid);
  if (key) {
    if (await verifyManifestSignature(body, signature, key)) return acceptManifest(body);
    console.warn(`${LOG} manifest signature did not verify`);
    return false;
  }
  // The set may have been rotated since it was cached: fetch it once more.
  dropCachedKeySet();
  const fresh = await fetchKeySet(now);
  const freshKey = fresh?.active.find((k) => k.kid === kid);
  if (!freshKey) {
    console.warn(`${LOG} kid="${kid}" not in keyset`);
    return false;
  }
  if (await verifyManifestSignature(body, signature, freshKey)) return acceptManifest(body);
  return false;
}
