// What the other features use of the actions: the dialog the layout opens.
export { ActionsModal } from './ActionsModal';
