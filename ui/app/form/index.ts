// What the other features use of the form: the editor's store, the fields' definitions and the
// rules that turn records into form values and form values into edits.
export { currentSingleValue, editorStore, formFromOriginals, type EditorState, type SaveState } from './editorStore';
export {
  fieldLabel,
  fieldOrder,
  fieldSection,
  fieldType,
  fieldsBySection,
  sectionKeys,
  sectionOrder,
  typeColors,
  typeLabels,
  type FieldType,
  type TypeColor,
} from './fieldDefs';
export { buildEdit, emptyForm, hasValue, recordToForm, type FormValues } from './formRules';
