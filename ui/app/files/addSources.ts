// The three ways in: the file dialog, the folder dialog and a drop from the desktop.
import { openDialog } from '../../kit/bridge';
import { toast } from '../../kit/controls/toast';
import { errorText } from '../../kit/errorText';
import { translate } from '../../kit/i18n/translate';
import { filesStore } from './filesStore';
import { MP4_EXTENSIONS, splitDroppedPaths } from './loadRules';

async function choose(options: Parameters<typeof openDialog>[0]): Promise<string[] | null> {
  try {
    return await openDialog(options);
  } catch (error) {
    // The dialog could not open; nothing was chosen, but the user should know why.
    toast.error(errorText(error));
    return null;
  }
}

/** The file dialog with the MP4 filter; the chosen files join the list. */
export async function addFilesFromDialog(): Promise<void> {
  if (filesStore.getState().scanState) return;
  const paths = await choose({
    title: translate('dialog.select-files'),
    multiple: true,
    directory: false,
    filters: [{ name: translate('dialog.filter-mp4'), extensions: MP4_EXTENSIONS }],
  });
  if (paths && paths.length > 0) await filesStore.getState().addFiles(paths);
}

/** The folder dialog; the chosen folder is scanned with everything below it. */
export async function addFolderFromDialog(): Promise<void> {
  if (filesStore.getState().scanState) return;
  const paths = await choose({ title: translate('dialog.select-folder'), multiple: false, directory: true });
  const root = paths?.[0];
  if (root) await filesStore.getState().addFolder(root, true);
}

/** Dropped files first, all at once; then each dropped folder, one after the other. */
export async function addDroppedPaths(paths: readonly string[]): Promise<void> {
  const { files, folders } = splitDroppedPaths(paths);
  if (files.length > 0) await filesStore.getState().addFiles(files);
  for (const folder of folders) await filesStore.getState().addFolder(folder, true);
}
