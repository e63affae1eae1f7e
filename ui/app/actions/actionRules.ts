// Action groups: their steps, how a step reads and writes a field, the token language, and the
// batch that turns a group into one edit per ticked file.
import type { FieldName, MetadataEdit, ReadRecord } from '../../kit/records';
import { buildEdit, fieldOrder, recordToForm, type FormValues } from '../form';

export type CaseMode = 'upper' | 'lower' | 'title' | 'sentence';
export type TrimPadMode = 'trim' | 'pad_left' | 'pad_right';

export interface SetStep {
  type: 'set';
  field: FieldName;
  value: string;
}
export interface ReplaceStep {
  type: 'replace';
  field: FieldName;
  search: string;
  replacement: string;
  useRegex: boolean;
  caseSensitive: boolean;
}
export interface CaseStep {
  type: 'case';
  field: FieldName;
  mode: CaseMode;
}
export interface CopyStep {
  type: 'copy';
  from: FieldName;
  to: FieldName;
  onlyIfEmpty: boolean;
}
export interface TrimPadStep {
  type: 'trim_pad';
  field: FieldName;
  mode: TrimPadMode;
  length: number;
  padChar: string;
}

export type ActionStep = SetStep | ReplaceStep | CaseStep | CopyStep | TrimPadStep;
export type ActionType = ActionStep['type'];

export interface ActionGroup {
  id: string;
  name: string;
  actions: ActionStep[];
}

export const actionTypes: readonly ActionType[] = ['set', 'replace', 'case', 'copy', 'trim_pad'];

export function isActionType(value: unknown): value is ActionType {
  return typeof value === 'string' && (actionTypes as readonly string[]).includes(value);
}

/** A new step of the type with its defaults. */
export function defaultAction(type: ActionType): ActionStep {
  switch (type) {
    case 'set':
      return { type, field: 'title', value: '' };
    case 'replace':
      return { type, field: 'title', search: '', replacement: '', useRegex: false, caseSensitive: false };
    case 'case':
      return { type, field: 'title', mode: 'title' };
    case 'copy':
      return { type, from: 'title', to: 'subtitle', onlyIfEmpty: false };
    case 'trim_pad':
      return { type, field: 'title', mode: 'trim', length: 0, padChar: '0' };
    default:
      throw new Error(`defaultAction: unknown action type "${String(type)}"`);
  }
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * Stored action groups as the page may use them: entries that are objects with a text id, each
 * keeping its other keys, with only the steps that are objects of a known type.
 */
export function sanitizeActionGroups(stored: unknown): ActionGroup[] {
  if (!Array.isArray(stored)) return [];
  return stored
    .filter((entry): entry is Record<string, unknown> => isObject(entry) && typeof entry.id === 'string')
    .map((entry) => ({
      ...entry,
      actions: Array.isArray(entry.actions)
        ? entry.actions.filter((step: unknown) => isObject(step) && isActionType(step.type))
        : [],
    })) as ActionGroup[];
}

// ---- one file's run: the draft, the fields touched, the token context ----

export interface TokenContext {
  fileName: string;
  /** The draft the steps change; tokens see what earlier steps wrote. */
  draft: FormValues;
  /** 1 for the first ticked file. */
  batchIndex: number;
  /** The clock, read each time a date token resolves. */
  now?: () => Date;
}

export interface FileRun {
  draft: FormValues;
  touched: Set<FieldName>;
  context: TokenContext;
}

const knownFields: ReadonlySet<string> = new Set(fieldOrder);

export function isFieldName(value: unknown): value is FieldName {
  return typeof value === 'string' && knownFields.has(value);
}

/** A field's value as text: the rating as its digits (empty when none), every other field as the form holds it. */
export function readFieldText(draft: FormValues, field: FieldName): string {
  if (field === 'rating') return draft.rating === null || draft.rating === undefined ? '' : String(draft.rating);
  return draft[field] ?? '';
}

/** Writes a text into a field and marks it touched; a rating text that is no integer 0..5 keeps the rating. */
export function writeField(run: Pick<FileRun, 'draft' | 'touched'>, field: FieldName, text: string): void {
  if (field === 'rating') {
    const trimmed = text.trim();
    if (trimmed === '') run.draft.rating = null;
    else {
      const value = parseInt(trimmed, 10);
      if (Number.isInteger(value) && value >= 0 && value <= 5) run.draft.rating = value === 0 ? 0 : value;
    }
  } else {
    run.draft[field] = text;
  }
  run.touched.add(field);
}

const REGEX_SPECIALS = /[\\^$.*+?()[\]{}|]/g;

/** Every match of search replaced; an empty search or a pattern that does not compile keeps the text. */
export function applyReplace(
  text: string,
  search: string,
  replacement: string,
  useRegex: boolean,
  caseSensitive: boolean,
): string {
  if (search === '') return text;
  if (useRegex) {
    let pattern: RegExp;
    try {
      pattern = new RegExp(search, caseSensitive ? 'gu' : 'giu');
    } catch {
      return text;
    }
    return text.replace(pattern, replacement);
  }
  if (caseSensitive) return text.split(search).join(replacement);
  const pattern = new RegExp(search.replace(REGEX_SPECIALS, '\\$&'), 'giu');
  // A literal replacement: "$&" and the like stay as written.
  return text.replace(pattern, () => replacement);
}

const WHITE = /\s/u;
const upper = (text: string) => text.toLocaleUpperCase('vi');
const lower = (text: string) => text.toLocaleLowerCase('vi');

/** The text in another letter case, with Vietnamese rules. */
export function applyCase(text: string, mode: CaseMode): string {
  switch (mode) {
    case 'upper':
      return upper(text);
    case 'lower':
      return lower(text);
    case 'title': {
      let out = '';
      let atStart = true;
      for (const ch of text) {
        const white = WHITE.test(ch);
        out += atStart && !white ? upper(ch) : ch;
        atStart = white;
      }
      return out;
    }
    case 'sentence': {
      const lowered = lower(text);
      const first = lowered.codePointAt(0);
      if (first === undefined) return lowered;
      const head = String.fromCodePoint(first);
      const rest = lowered.slice(head.length);
      const start = WHITE.test(head) ? head : upper(head);
      return (start + rest).replace(/(?<=[.!?]\s+)\S/gu, (ch) => upper(ch));
    }
    default:
      return text;
  }
}

/** Trims white space at both ends, or pads with the first character of padChar ("0" when empty) to length. */
export function applyTrimPad(text: string, mode: TrimPadMode, length: number, padChar: string): string {
  if (mode === 'trim') return text.trim();
  const pad = Array.from(padChar ?? '')[0] ?? '0';
  const target = Number.isFinite(length) ? Math.max(0, Math.trunc(length)) : 0;
  const missing = target - Array.from(text).length;
  if (missing <= 0) return text;
  const fill = pad.repeat(missing);
  return mode === 'pad_left' ? fill + text : text + fill;
}

// ---- tokens ----

/** The file name without its last extension, and that extension; a leading or trailing last dot is none. */
export function splitFileName(fileName: string): { stem: string; ext: string } {
  const dot = fileName.lastIndexOf('.');
  if (dot <= 0 || dot === fileName.length - 1) return { stem: fileName, ext: '' };
  return { stem: fileName.slice(0, dot), ext: fileName.slice(dot + 1) };
}

const two = (n: number) => String(n).padStart(2, '0');

function dateText(argument: string, now: Date): string | null {
  const year = String(now.getFullYear()).padStart(4, '0');
  const month = two(now.getMonth() + 1);
  const day = two(now.getDate());
  switch (argument.toLowerCase()) {
    case '':
    case 'iso':
    case 'yyyy-mm-dd':
      return `${year}-${month}-${day}`;
    case 'yyyy':
      return year;
    case 'yyyymmdd':
      return `${year}${month}${day}`;
    case 'yyyy-mm':
      return `${year}-${month}`;
    default:
      return null;
  }
}

const MAX_COUNTER_WIDTH = 8;

/** The text of one token body ("counter:001"), or null when it names nothing. */
export function resolveToken(body: string, context: TokenContext): string | null {
  const colon = body.indexOf(':');
  const name = (colon < 0 ? body : body.slice(0, colon)).toLowerCase();
  const argument = colon < 0 ? '' : body.slice(colon + 1);
  switch (name) {
    case 'filename':
      return splitFileName(context.fileName).stem;
    case 'ext':
      return splitFileName(context.fileName).ext;
    case 'counter': {
      const width = Math.min(MAX_COUNTER_WIDTH, Math.max(1, Array.from(argument).length));
      return String(context.batchIndex).padStart(width, '0');
    }
    case 'date':
      return dateText(argument, (context.now ?? (() => new Date()))());
    case 'track': {
      const pair = context.draft.part_of_set ?? '';
      return pair === '' ? '' : (pair.split('/')[0] ?? '').trim();
    }
    default:
      return isFieldName(name) ? readFieldText(context.draft, name) : null;
  }
}

/** The text with every "%token%" that resolves replaced; "%%" is one "%". */
export function expandTokens(text: string, context: TokenContext): string {
  if (!text.includes('%')) return text;
  let out = '';
  let i = 0;
  while (i < text.length) {
    const ch = text[i]!;
    if (ch !== '%') {
      out += ch;
      i += 1;
      continue;
    }
    if (text[i + 1] === '%') {
      out += '%';
      i += 2;
      continue;
    }
    const close = text.indexOf('%', i + 1);
    if (close < 0) {
      out += text.slice(i);
      break;
    }
    const body = text.slice(i + 1, close);
    out += resolveToken(body, context) ?? `%${body}%`;
    i = close + 1;
  }
  return out;
}

// ---- steps and the batch ----

const text = (value: unknown) => (typeof value === 'string' ? value : value == null ? '' : String(value));

/** Applies one step to a file's draft. */
export function applyStep(step: ActionStep, run: FileRun): void {
  switch (step.type) {
    case 'set':
      if (!isFieldName(step.field)) return;
      writeField(run, step.field, expandTokens(text(step.value), run.context));
      return;
    case 'replace': {
      if (!isFieldName(step.field)) return;
      const old = readFieldText(run.draft, step.field);
      const next = applyReplace(old, text(step.search), text(step.replacement), step.useRegex === true, step.caseSensitive === true);
      if (next !== old) writeField(run, step.field, next);
      return;
    }
    case 'case': {
      if (!isFieldName(step.field)) return;
      const old = readFieldText(run.draft, step.field);
      if (old === '') return;
      const next = applyCase(old, step.mode);
      if (next !== old) writeField(run, step.field, next);
      return;
    }
    case 'copy': {
      if (!isFieldName(step.from) || !isFieldName(step.to) || step.from === step.to) return;
      const source = readFieldText(run.draft, step.from);
      const target = readFieldText(run.draft, step.to);
      if (step.onlyIfEmpty && target !== '') return;
      if (source !== target) writeField(run, step.to, source);
      return;
    }
    case 'trim_pad': {
      if (!isFieldName(step.field)) return;
      const old = readFieldText(run.draft, step.field);
      if (old === '' && step.mode === 'trim') return;
      const next = applyTrimPad(old, step.mode, Number(step.length), text(step.padChar));
      if (next !== old) writeField(run, step.field, next);
      return;
    }
  }
}

export type ActionEdit = Pick<MetadataEdit, 'path' | 'set' | 'clear'>;

/** One file's edit after every step of the group, or null when nothing changes. */
export function runActionsOnFile(
  group: Pick<ActionGroup, 'actions'>,
  record: ReadRecord,
  batchIndex: number,
  now?: () => Date,
): ActionEdit | null {
  const original = recordToForm(record);
  const draft: FormValues = { ...original };
  const run: FileRun = {
    draft,
    touched: new Set(),
    context: { fileName: record.file_name, draft, batchIndex, now },
  };
  for (const step of group.actions) applyStep(step, run);
  return buildEdit(record.path, draft, original, run.touched);
}

/** The edits of the group over the ticked records, in their order; files without a change give none. */
export function runActionGroup(group: Pick<ActionGroup, 'actions'>, records: readonly ReadRecord[]): ActionEdit[] {
  const edits: ActionEdit[] = [];
  records.forEach((record, i) => {
    const edit = runActionsOnFile(group, record, i + 1);
    if (edit) edits.push(edit);
  });
  return edits;
}
