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
