/**
 * The text of a rejection: an Error's message, a text as it is, an object's `message` text,
 * else the value's JSON form, or its string form when it has none.
 */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null) {
    const message: unknown = Reflect.get(error, 'message');
    if (typeof message === 'string') return message;
  }
  try {
    const json = JSON.stringify(error);
    if (json !== undefined) return json;
  } catch {
    // Cycles and big integers have no JSON form.
  }
  return String(error);
}
