import { useEffect } from 'react';
import { editorStore } from '../form';
import { filesStore } from '../files';

/**
 * The form holds every listed file; an empty list empties it. It follows the list again when a
 * save changes state. The list and the save's state are watched outside rendering: the layout
 * that calls this is not drawn again, with everything under it, when the list changes (every
 * batch of a folder being read) or a save starts or ends.
 */
export function useFormFollowsList(): void {
  useEffect(() => {
    let files = filesStore.getState().files;
    const follow = () => {
      const editor = editorStore.getState();
      if (files.length === 0) editor.reset();
      else editor.loadFromSelection(files);
    };
    follow();
    let saveState = editorStore.getState().saveState;
    let live = true;
    let queued = false;
    // After a change has been handed to everyone else, as an effect of it would run; changes
    // in one go are followed once.
    const followLater = () => {
      if (queued) return;
      queued = true;
      queueMicrotask(() => {
        queued = false;
        if (live) follow();
      });
    };
    const unsubscribeFiles = filesStore.subscribe((state) => {
      if (state.files === files) return;
      files = state.files;
      followLater();
    });
    const unsubscribeSave = editorStore.subscribe((state) => {
      if (state.saveState === saveState) return;
      saveState = state.saveState;
      followLater();
    });
    return () => {
      live = false;
      unsubscribeFiles();
      unsubscribeSave();
    };
  }, []);
}
