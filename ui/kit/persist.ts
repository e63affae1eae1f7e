import { createJSONStorage, type StateStorage } from 'zustand/middleware';

// Local storage that never throws: a store whose storage is missing, full or refused keeps
// working in memory, and what it last read stays its state.
const safeLocalStorage: StateStorage = {
  getItem(name) {
    try {
      return window.localStorage.getItem(name);
    } catch {
      return null;
    }
  },
  setItem(name, value) {
    try {
      // A store writes after every change, also one that leaves its stored part as it was (a
      // value typed key by key beside stored presets): the same text is not written again.
      if (window.localStorage.getItem(name) === value) return;
      window.localStorage.setItem(name, value);
    } catch {
      // In memory only.
    }
  },
  removeItem(name) {
    try {
      window.localStorage.removeItem(name);
    } catch {
      // In memory only.
    }
  },
};

/**
 * The storage of every persisted store: the envelope {"state": {...}, "version": 0} as JSON text
 * in the webview's local storage, read synchronously when the store is created.
 */
export const persistedStorage = createJSONStorage(() => safeLocalStorage);
