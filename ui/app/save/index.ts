// What the other features use of the save: the save of the form and its two dialogs.
export { saveForm } from './saveFlow';
export { SaveOptionsModal } from './SaveOptionsModal';
export { SaveProgressDialog } from './SaveProgressDialog';
