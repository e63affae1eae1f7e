// The channel's time texts: ISO-8601 with a zone, digit counts checked but not ranges.

export const TIME_TEXT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$/;

/** Milliseconds since 1970 for a time text, or null when the text is not one. */
export function parseTime(text: unknown): number | null {
  if (typeof text !== 'string') return null;
  const m = TIME_TEXT.exec(text);
  if (!m) return null;
  const [, y, mo, d, h, mi, s, frac, zone] = m as unknown as string[];
  const ms = frac ? Number((frac + '00').slice(0, 3)) : 0;
  let at = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s), ms);
  // Date.UTC reads years 0..99 as 1900..1999; a four-digit year means what it says.
  if (Number(y) < 100) {
    const fixed = new Date(at);
    fixed.setUTCFullYear(Number(y));
    at = fixed.getTime();
  }
  if (zone && zone !== 'Z') {
    const sign = zone.startsWith('-') ? -1 : 1;
    const offset = (Number(zone.slice(1, 3)) * 60 + Number(zone.slice(4, 6))) * 60_000;
    at -= sign * offset;
  }
  return Number.isFinite(at) ? at : null;
}
