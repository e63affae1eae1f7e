// The form over the listed files: conversions from records, the difference rule that turns a
// draft into an edit, and the validation rule.
import type { DiscPair, FieldName, FieldSet, MetadataEdit, ReadRecord } from '../../kit/records';
import { fieldOrder } from './fieldDefs';

export type TextField = Exclude<FieldName, 'rating'>;

/** Form values: rating a number or null, every other field a text. */
export type FormValues = { rating: number | null } & { [K in TextField]: string };

export const textFields: readonly TextField[] = fieldOrder.filter((f): f is TextField => f !== 'rating');

/** The fields that hold a free text as it is. */
export type PlainTextField = Exclude<TextField, 'tags' | 'part_of_set' | 'beats_per_minute'>;

const plainTextFields: readonly PlainTextField[] = textFields.filter(
  (f): f is PlainTextField => f !== 'tags' && f !== 'part_of_set' && f !== 'beats_per_minute',
);

export const emptyForm: FormValues = {
  rating: null,
  ...(Object.fromEntries(textFields.map((f) => [f, ''])) as { [K in TextField]: string }),
};

export function formatPair(pair: DiscPair | null): string {
  if (!pair) return '';
  return pair.total === 0 ? String(pair.disc) : `${pair.disc}/${pair.total}`;
}

export function recordToForm(record: ReadRecord): FormValues {
  const form: FormValues = {
    ...emptyForm,
    rating: record.rating ?? null,
    tags: (record.tags ?? []).join(', '),
    part_of_set: formatPair(record.part_of_set),
    beats_per_minute: record.beats_per_minute == null ? '' : String(record.beats_per_minute),
  };
  for (const field of plainTextFields) form[field] = record[field] ?? '';
  return form;
}

/** The base-10 integer at the start of a text (optional sign, digits); null when there is none. */
export function leadingInteger(text: string): number | null {
  const match = /^[+-]?\d+/.exec(text);
  return match ? Number(match[0]) : null;
}

export function parsePair(text: string): DiscPair | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const pieces = trimmed.split('/').map((piece) => piece.trim());
  const disc = leadingInteger(pieces[0] ?? '');
  if (disc === null || disc < 0) return null;
  if (pieces.length === 1) return { disc, total: 0 };
  const total = leadingInteger(pieces[1] ?? '');
  if (total === null || total < 0) return null;
  return { disc, total };
}

export function isCommonValue(field: FieldName, forms: readonly FormValues[]): boolean {
  const [first, ...rest] = forms;
  if (!first || rest.length === 0) return true;
  if (field === 'rating') return rest.every((form) => form.rating === first.rating);
  const value = first[field].trim();
  return rest.every((form) => form[field].trim() === value);
}

/** null, a blank text and a number not above 0 are no value. */
export function hasValue(value: string | number | null | undefined): boolean {
  if (value === null || value === undefined) return false;
  if (typeof value === 'number') return value > 0;
  return value.trim() !== '';
}

function tagList(text: string): string[] {
  return text
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

function sameMultiset(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  const left = [...a].sort();
  const right = [...b].sort();
  return left.every((tag, i) => tag === right[i]);
}

const U16_MAX = 65535;

/** The edit core of one file: the touched fields whose draft differs from the file's own value. */
export function buildEdit(
  path: string,
  draft: FormValues,
  original: FormValues,
  touched: ReadonlySet<FieldName>,
): Pick<MetadataEdit, 'path' | 'set' | 'clear'> | null {
  const set: FieldSet = {};
  const clear: FieldName[] = [];

  if (touched.has('rating') && draft.rating !== original.rating) {
    if (draft.rating === null || draft.rating === 0) clear.push('rating');
    else set.rating = draft.rating;
  }

  if (touched.has('tags')) {
    const next = tagList(draft.tags);
    if (!sameMultiset(next, tagList(original.tags))) {
      if (next.length > 0) set.tags = next;
      else clear.push('tags');
    }
  }

  if (touched.has('part_of_set')) {
    const next = parsePair(draft.part_of_set);
    const before = parsePair(original.part_of_set);
    const same = next === null ? before === null : before !== null && next.disc === before.disc && next.total === before.total;
    if (!same) {
      if (next === null) clear.push('part_of_set');
      else set.part_of_set = { disc: next.disc, total: next.total };
    }
  }

  if (touched.has('beats_per_minute')) {
    const next = draft.beats_per_minute.trim();
    const before = original.beats_per_minute.trim();
    if (next === '') {
      if (before !== '') clear.push('beats_per_minute');
    } else {
      const bpm = leadingInteger(next);
      const previous = before === '' ? null : leadingInteger(before);
      if (bpm !== null && bpm >= 0 && bpm <= U16_MAX && bpm !== previous) set.beats_per_minute = bpm;
    }
  }

  for (const field of plainTextFields) {
    if (!touched.has(field)) continue;
    const next = draft[field].trim();
    if (next === original[field].trim()) continue;
    if (next === '') clear.push(field);
    else set[field] = next;
  }

  if (Object.keys(set).length === 0 && clear.length === 0) return null;
  return { path, set, clear };
}

export type ValidationErrors = Partial<Record<FieldName, string>>;

const YEAR = /^\d{4}$|^\d{4}-\d{2}-\d{2}/;

/** The touched fields whose draft cannot be written; an empty value is always valid. */
export function validateForm(draft: FormValues, touched: ReadonlySet<FieldName>): ValidationErrors {
  const errors: ValidationErrors = {};
  const check = (field: TextField, valid: (text: string) => boolean, reason: string) => {
    const text = draft[field].trim();
    if (touched.has(field) && text !== '' && !valid(text)) errors[field] = reason;
  };
  check(
    'beats_per_minute',
    (text) => {
      const bpm = leadingInteger(text);
      return bpm !== null && bpm >= 0 && bpm <= U16_MAX;
    },
    'Nhịp phải là số nguyên từ 0 đến 65535',
  );
  check('year', (text) => YEAR.test(text), 'Năm phải có dạng YYYY hoặc YYYY-MM-DD');
  check('part_of_set', (text) => parsePair(text) !== null, 'Phần trong bộ phải có dạng "số" hoặc "số/tổng"');
  return errors;
}
