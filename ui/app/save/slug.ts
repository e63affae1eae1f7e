// Names for renamed files: the slug of a text, the stem of a file name, and which text a file's
// new name comes from.
import type { MetadataEdit, ReadRecord } from '../../kit/records';

export type SlugCase = 'lower' | 'title' | 'sentence' | 'upper';
export type RenameMode = 'none' | 'fromName' | 'fromTitle';

const SLUG_MAX = 100;
/** A cut at the last hyphen only when it keeps at least this many characters. */
const SLUG_WORD_CUT_MIN = 50;

function applyCase(slug: string, slugCase: SlugCase): string {
  const lower = slug.toLowerCase();
  switch (slugCase) {
    case 'upper':
      return slug.toUpperCase();
    case 'title':
      return lower.replace(/(^|-)([a-z])/g, (_, lead: string, letter: string) => lead + letter.toUpperCase());
    case 'sentence':
      return lower.charAt(0).toUpperCase() + lower.slice(1);
    default:
      return lower;
  }
}

/** ASCII letters and digits joined by single hyphens, in the asked case, at most 100 characters. */
export function slugify(text: string | null | undefined, slugCase: SlugCase): string {
  if (!text) return '';
  const ascii = text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/Đ/g, 'D')
    .replace(/đ/g, 'd');
  const joined = ascii.replace(/[^A-Za-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  if (joined === '') return '';
  let slug = applyCase(joined, slugCase);
  if (slug.length > SLUG_MAX) {
    slug = slug.slice(0, SLUG_MAX);
    const lastHyphen = slug.lastIndexOf('-');
    if (lastHyphen >= SLUG_WORD_CUT_MIN) slug = slug.slice(0, lastHyphen);
    slug = slug.replace(/-+$/, '');
  }
  return slug;
}

/** The name before its last dot; a name without one, or whose only dot leads it, stays whole. */
export function fileStem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? name : name.slice(0, dot);
}

/** The lower-cased extension after the last dot (a leading dot does not count), or null. */
export function fileExtension(name: string): string | null {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return null;
  return name.slice(dot + 1).toLowerCase();
}

/** The text a file's new name is made from. */
export function slugSource(
  rename: Exclude<RenameMode, 'none'>,
  edit: Pick<MetadataEdit, 'set'>,
  draftTitle: string,
  record: ReadRecord | undefined,
): string {
  if (rename === 'fromName') return record ? fileStem(record.file_name) : '';
  const setTitle = edit.set.title;
  if (typeof setTitle === 'string' && setTitle.trim() !== '') return setTitle.trim();
  if (draftTitle.trim() !== '') return draftTitle.trim();
  return (record?.title ?? '').trim();
}

/** The `rename_to` of an edit: null when the name stays or nothing usable is left of the source. */
export function renameTo(
  rename: RenameMode,
  slugCase: SlugCase,
  edit: Pick<MetadataEdit, 'set'>,
  draftTitle: string,
  record: ReadRecord | undefined,
): string | null {
  if (rename === 'none') return null;
  const source = slugSource(rename, edit, draftTitle, record);
  if (source === '') return null;
  const slug = slugify(source, slugCase);
  return slug === '' ? null : slug;
}

export const SAMPLE_TITLE = 'Vlog Đà Lạt 2026';
export const SAMPLE_FILE_NAME = 'video-final-cut-export.mp4';

/**
 * The name the confirm dialog shows for the first listed file (or a sample): the slug and its
 * extension, or null when the slug comes out empty.
 */
export function previewName(
  rename: Exclude<RenameMode, 'none'>,
  slugCase: SlugCase,
  first: Pick<ReadRecord, 'file_name' | 'title'> | undefined,
): string | null {
  let source: string;
  if (rename === 'fromTitle') source = first?.title || SAMPLE_TITLE;
  else source = fileStem(first ? first.file_name : SAMPLE_FILE_NAME);
  const slug = slugify(source, slugCase);
  if (slug === '') return null;
  return `${slug}.${(first && fileExtension(first.file_name)) ?? 'mp4'}`;
}
