import { useEffect } from 'react';
import { onDragDrop, type Unlisten } from '../../kit/bridge';
import { addDroppedPaths, addFilesFromDialog, filesStore, isOpenFilesShortcut } from '../files';

/** Ctrl/Cmd+O anywhere opens the file dialog, unless a load runs. */
export function useOpenFilesShortcut(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isOpenFilesShortcut(event)) return;
      event.preventDefault();
      if (!filesStore.getState().scanState) void addFilesFromDialog();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}

/** Files and folders dropped on the window from the desktop join the list. */
export function useDesktopDrop(): void {
  useEffect(() => {
    let gone = false;
    let unlisten: Unlisten | undefined;
    onDragDrop((paths) => void addDroppedPaths(paths))
      .then((stop) => {
        if (gone) stop();
        else unlisten = stop;
      })
      .catch(() => {
        // Without the subscription drops simply do nothing.
      });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);
}
