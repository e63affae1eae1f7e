import { useEffect } from 'react';
import { editorStore } from '../form/editorStore';
import { filesStore } from '../files/filesStore';

/** The form holds every listed file; an empty list empties it. */
export function useFormFollowsList(): void {
  const files = filesStore((s) => s.files);
  const saveState = editorStore((s) => s.saveState);
  useEffect(() => {
    const editor = editorStore.getState();
    if (files.length === 0) editor.reset();
    else editor.loadFromSelection(files);
  }, [files, saveState]);
}
