import { useEffect } from 'react';
import { editorStore } from '../form/editorStore';
import { filesStore } from '../files/filesStore';

/**
 * The form holds every listed file; an empty list empties it. It follows the list again when a
 * save changes state. The save's state is watched outside rendering: the layout that calls this
 * is not drawn again, with everything under it, when a save starts or ends.
 */
export function useFormFollowsList(): void {
  const files = filesStore((s) => s.files);
  useEffect(() => {
    const follow = () => {
      const editor = editorStore.getState();
      if (files.length === 0) editor.reset();
      else editor.loadFromSelection(files);
    };
    follow();
    let saveState = editorStore.getState().saveState;
    let live = true;
    const unsubscribe = editorStore.subscribe((state) => {
      if (state.saveState === saveState) return;
      saveState = state.saveState;
      // After the change has been handed to everyone else, as an effect of it would run.
      queueMicrotask(() => {
        if (live) follow();
      });
    });
    return () => {
      live = false;
      unsubscribe();
    };
  }, [files]);
}
