// Rules of the ways files come in.

/** A path ending in a dot and one to five letters or digits is taken for a file; the text alone decides. */
const FILE_LIKE = /\.[A-Za-z0-9]{1,5}$/;

export function splitDroppedPaths(paths: readonly string[]): { files: string[]; folders: string[] } {
  const files: string[] = [];
  const folders: string[] = [];
  for (const path of paths) (FILE_LIKE.test(path) ? files : folders).push(path);
  return { files, folders };
}

const PATH_LIMIT = 60;

/** A path of at most 60 characters whole; a longer one as "…" and its last 59 characters. */
export function truncatePath(text: string, limit = PATH_LIMIT): string {
  const chars = Array.from(text);
  return chars.length <= limit ? text : '…' + chars.slice(chars.length - (limit - 1)).join('');
}

export const MP4_EXTENSIONS = ['mp4', 'm4v', 'mov', 'm4b'] as const;

/** Ctrl+O or Cmd+O, the letter in either case. */
export function isOpenFilesShortcut(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>): boolean {
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'o';
}
