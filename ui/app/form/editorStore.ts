import { create } from 'zustand';
import type { FieldName, ReadRecord, WriteProgress, WriteResult } from '../../kit/records';
import { fieldOrder } from './fieldDefs';
import { emptyForm, isCommonValue, recordToForm, validateForm, type FormValues, type ValidationErrors } from './formRules';

export type SelectionMode = 'property' | 'group' | null;
export type SaveState = 'idle' | 'saving' | 'done';

export interface EditorState {
  /** The files whose originals are loaded, in list order. */
  draftForPaths: readonly string[];
  originals: ReadonlyMap<string, FormValues>;
  draft: FormValues;
  touched: ReadonlySet<FieldName>;
  commonFields: ReadonlySet<FieldName>;
  validationErrors: ValidationErrors;
  /** A load asked for while a save runs; the save applies it when it ends. */
  pendingSelection: readonly ReadRecord[] | null;
  selectionMode: SelectionMode;
  activeField: FieldName | null;
  activeGroupId: string | null;
  /** The save's state, kept here with the form it writes; app/save's saveForm runs it. */
  saveState: SaveState;
  saveProgress: readonly WriteProgress[];
  saveResults: readonly WriteResult[];

  loadFromSelection: (records: readonly ReadRecord[]) => void;
  broadcastToFields: (fields: readonly FieldName[], value: string | number | null | undefined) => void;
  selectProperty: (field: FieldName) => void;
  selectGroup: (id: string) => void;
  reset: () => void;
  /** Closes the results of the last save. */
  dismissSaveDialog: () => void;
}

const allFields: ReadonlySet<FieldName> = new Set(fieldOrder);

const emptyFormState = {
  draftForPaths: [],
  originals: new Map<string, FormValues>(),
  draft: emptyForm,
  touched: new Set<FieldName>(),
  commonFields: allFields,
  validationErrors: {},
} satisfies Partial<EditorState>;

/**
 * A record's values as the form holds them, made once per record: the list keeps its record
 * objects until a file is read again, so a reload of the form over a long list converts only
 * the files that changed. Form values are never modified in place.
 */
const formOfRecord = new WeakMap<ReadRecord, FormValues>();

function cachedForm(record: ReadRecord): FormValues {
  let form = formOfRecord.get(record);
  if (!form) {
    form = recordToForm(record);
    formOfRecord.set(record, form);
  }
  return form;
}

type LoadedForm = ReturnType<typeof loadedForm>;

/**
 * The last form loaded from records. The list grows at its end while a folder is read, a batch
 * at a time, and the form follows it after each batch; a load whose records begin with the last
 * load's records converts and compares only the new ones.
 */
let lastLoad: { records: readonly ReadRecord[]; form: LoadedForm } | null = null;

/** The form loaded from these records: each file's own values and the values they share. */
export function formFromRecords(records: readonly ReadRecord[]) {
  if (records.length === 0) {
    lastLoad = null;
    return emptyFormState;
  }
  const form = (lastLoad && grownForm(lastLoad.records, lastLoad.form, records)) ?? formFromAll(records);
  lastLoad = { records, form };
  return form;
}

function formFromAll(records: readonly ReadRecord[]): LoadedForm {
  const originals = new Map<string, FormValues>();
  for (const record of records) originals.set(record.path, cachedForm(record));
  return formFromOriginals(
    records.map((record) => record.path),
    originals,
  );
}

/**
 * The form over records that begin with the earlier records and add files not among them, made
 * from the form of the earlier ones; nothing when the records are not such a continuation.
 */
function grownForm(earlier: readonly ReadRecord[], form: LoadedForm, records: readonly ReadRecord[]): LoadedForm | null {
  if (records.length < earlier.length || earlier.length === 0) return null;
  for (let i = 0; i < earlier.length; i++) if (records[i] !== earlier[i]) return null;
  const originals = new Map(form.originals);
  const added: FormValues[] = [];
  for (let i = earlier.length; i < records.length; i++) {
    const record = records[i]!;
    // A path given twice would change a form that the earlier values were compared with.
    if (originals.has(record.path)) return null;
    const values = cachedForm(record);
    originals.set(record.path, values);
    added.push(values);
  }
  const first = form.originals.get(form.draftForPaths[0]!) ?? emptyForm;
  const common = new Set<FieldName>();
  for (const field of form.commonFields) if (isCommonValue(field, [first, ...added])) common.add(field);
  const paths = [...form.draftForPaths];
  for (let i = earlier.length; i < records.length; i++) paths.push(records[i]!.path);
  return loadedForm(paths, originals, first, common);
}

/**
 * The form over these paths with their values as read: the draft holds the first file's value
 * of every field that all of them share.
 */
export function formFromOriginals(paths: readonly string[], originals: ReadonlyMap<string, FormValues>) {
  const forms = paths.flatMap((path) => {
    const form = originals.get(path);
    return form ? [form] : [];
  });
  const common = new Set<FieldName>();
  for (const field of fieldOrder) if (isCommonValue(field, forms)) common.add(field);
  return loadedForm([...paths], originals, forms[0] ?? emptyForm, common);
}

/** A freshly loaded form: the draft holds the first file's value of every common field. */
function loadedForm(
  paths: string[],
  originals: ReadonlyMap<string, FormValues>,
  first: FormValues,
  common: Set<FieldName>,
) {
  const draft: FormValues = { ...emptyForm };
  for (const field of fieldOrder) {
    if (!common.has(field)) continue;
    if (field === 'rating') draft.rating = first.rating;
    else draft[field] = first[field];
  }
  return {
    draftForPaths: paths as readonly string[],
    originals,
    draft,
    touched: new Set<FieldName>(),
    commonFields: common as ReadonlySet<FieldName>,
    validationErrors: {},
  };
}

export const editorStore = create<EditorState>()((set, get) => ({
  ...emptyFormState,
  pendingSelection: null,
  selectionMode: null,
  activeField: null,
  activeGroupId: null,
  saveState: 'idle',
  saveProgress: [],
  saveResults: [],

  loadFromSelection: (records) => {
    if (get().saveState === 'saving') {
      set({ pendingSelection: records });
      return;
    }
    set(formFromRecords(records));
  },

  broadcastToFields: (fields, value) => {
    if (fields.length === 0) return;
    const { draft, touched } = get();
    const nextDraft: FormValues = { ...draft };
    const nextTouched = new Set(touched);
    for (const field of fields) {
      nextTouched.add(field);
      if (field === 'rating') nextDraft.rating = typeof value === 'number' ? value : null;
      else nextDraft[field] = value === null || value === undefined ? '' : String(value);
    }
    set({ draft: nextDraft, touched: nextTouched, validationErrors: validateForm(nextDraft, nextTouched) });
  },

  selectProperty: (field) => set({ selectionMode: 'property', activeField: field, activeGroupId: null }),
  selectGroup: (id) => set({ selectionMode: 'group', activeField: null, activeGroupId: id }),

  reset: () => {
    lastLoad = null;
    set({ ...emptyFormState, selectionMode: null, activeField: null, activeGroupId: null });
  },

  dismissSaveDialog: () => set({ saveState: 'idle', saveProgress: [], saveResults: [] }),
}));

/**
 * The value a field holds when exactly one file is loaded and the field is common; otherwise
 * no value (null for rating, an empty text for the others).
 */
export function currentSingleValue(field: FieldName): string | number | null {
  const { originals, commonFields, draft } = editorStore.getState();
  const single = originals.size === 1 && commonFields.has(field);
  if (field === 'rating') return single ? draft.rating : null;
  return single ? draft[field] : '';
}
