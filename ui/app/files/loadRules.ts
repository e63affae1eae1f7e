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

/**
 * The frames in which the columns appear when the first files of a load come into an empty
 * list: the window draws them a part a frame.
 */
export const COLUMN_FRAMES = 6;
/** Read calls' records (of READ_BATCH each) that the list takes in at most in one frame. */
export const BATCHES_PER_FRAME = 4;

/**
 * Read calls' records the list takes in, in the given frame of a load (from 0). Into an empty
 * list, the first frame takes one call's records, which bring the columns; the frames that
 * draw the rest of the columns take none; every frame after takes up to BATCHES_PER_FRAME.
 */
export function batchesForFrame(frame: number, intoEmptyList: boolean): number {
  if (!intoEmptyList) return BATCHES_PER_FRAME;
  if (frame === 0) return 1;
  return frame < COLUMN_FRAMES ? 0 : BATCHES_PER_FRAME;
}
