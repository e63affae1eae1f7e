// Names of user-made things (groups, presets, action groups) and the ids the page gives them.

/** The form under which two names count as the same: trimmed at both ends, lower-cased. */
export function nameKey(name: string): string {
  // Stored entries are not checked key by key; a missing name compares as the empty one.
  return String(name ?? '').trim().toLowerCase();
}

/** The wanted name when it is free, else the first free one of "name 2", "name 3", … */
export function uniqueName(taken: readonly { name: string }[], wanted: string): string {
  const keys = new Set(taken.map((entry) => nameKey(entry.name)));
  if (!keys.has(nameKey(wanted))) return wanted;
  for (let n = 2; ; n++) {
    const candidate = `${wanted} ${n}`;
    if (!keys.has(nameKey(candidate))) return candidate;
  }
}

/**
 * The list with the entry `id` renamed to the trimmed `name`; null when the name is blank, another
 * entry has it already, or no entry has that id.
 */
export function renamedList<T extends { id: string; name: string }>(list: readonly T[], id: string, name: string): T[] | null {
  const trimmed = name.trim();
  if (trimmed === '' || !list.some((entry) => entry.id === id)) return null;
  if (list.some((entry) => entry.id !== id && nameKey(entry.name) === nameKey(trimmed))) return null;
  return list.map((entry) => (entry.id === id ? { ...entry, name: trimmed } : entry));
}

/**
 * A new id: a random UUID from the webview's crypto facility; without it the prefix, the time in
 * milliseconds in base 36, "-" and six base-36 characters of a random fraction.
 */
export function newId(prefix: string): string {
  const crypto = typeof globalThis.crypto === 'object' ? globalThis.crypto : undefined;
  if (crypto && typeof crypto.randomUUID === 'function') {
    try {
      return crypto.randomUUID();
    } catch {
      // Outside a secure context the facility refuses; fall through to the time-based form.
    }
  }
  return `${prefix}${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}
