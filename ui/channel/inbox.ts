// What this installation remembers of the notices (read and dismissed times) and its device id,
// both in the webview's local storage.
import type { InboxEntry, InboxState } from './types';

export const INBOX_STORAGE_KEY = 'velmora:channel:inbox-state:v1';
export const DEVICE_ID_STORAGE_KEY = 'korvel:channel:device-id';

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const timeOrNull = (value: unknown): number | null => (typeof value === 'number' ? value : null);

export function loadInboxState(): InboxState {
  let raw: string | null;
  try {
    raw = storage()?.getItem(INBOX_STORAGE_KEY) ?? null;
  } catch {
    return {};
  }
  if (raw === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return {};
  }
  if (!isObject(parsed)) return {};
  const state: InboxState = {};
  for (const [id, value] of Object.entries(parsed)) {
    if (!isObject(value)) continue;
    state[id] = { readAt: timeOrNull(value.readAt), dismissedAt: timeOrNull(value.dismissedAt) };
  }
  return state;
}

export function saveInboxState(state: InboxState): void {
  try {
    storage()?.setItem(INBOX_STORAGE_KEY, JSON.stringify(state));
  } catch {
    // Kept in memory only.
  }
}

/** The entries whose ids are still listed; the same object when nothing was removed. */
export function pruneInbox(state: InboxState, ids: readonly string[]): InboxState {
  const keep = new Set(ids);
  const kept = Object.entries(state).filter(([id]) => keep.has(id));
  return kept.length === Object.keys(state).length ? state : Object.fromEntries(kept);
}

export function markEntryRead(entry: InboxEntry | undefined, now: number): InboxEntry | null {
  if (entry && entry.readAt !== null) return null;
  return { readAt: now, dismissedAt: entry?.dismissedAt ?? null };
}

export function dismissEntry(entry: InboxEntry | undefined, now: number): InboxEntry | null {
  if (entry && entry.dismissedAt !== null) return null;
  return { readAt: entry?.readAt ?? now, dismissedAt: now };
}

function newDeviceId(): string {
  const webCrypto = typeof crypto === 'undefined' ? undefined : crypto;
  if (webCrypto && typeof webCrypto.randomUUID === 'function') return webCrypto.randomUUID();
  return `dev-${Date.now()}-${Math.floor(Math.random() * 1_000_000_000)}`;
}

/** The stored device id, made and stored on first use. */
export function deviceId(): string {
  const store = storage();
  try {
    const stored = store?.getItem(DEVICE_ID_STORAGE_KEY);
    if (stored) return stored;
  } catch {
    // Made afresh below.
  }
  const id = newDeviceId();
  try {
    store?.setItem(DEVICE_ID_STORAGE_KEY, id);
  } catch {
    // This run keeps the id in memory only.
  }
  return id;
}
