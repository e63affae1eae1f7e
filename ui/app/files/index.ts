// What the other features use of the file list: its store, the ways files come in, and the views
// the layout places.
export { filesStore, tickedCount } from './filesStore';
export { addDroppedPaths, addFilesFromDialog, addFolderFromDialog } from './addSources';
export { COLUMN_FRAMES, isOpenFilesShortcut } from './loadRules';
export { FileColumn } from './FileColumn';
export { LandingScreen } from './LandingScreen';
export { LoadBanner, LoadErrorPanel } from './LoadStatus';
