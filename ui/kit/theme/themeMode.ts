import { useCallback, useEffect, useState } from 'react';
import { setWindowTheme } from '../bridge';

export type ThemeMode = 'light' | 'dark';

/** Local-storage key of the theme, stored as the bare word ("light" / "dark"). */
export const THEME_STORAGE_KEY = 'qelm-theme-mode';
/** Window event sent after every change of the resolved theme; its detail is the mode. */
export const THEME_RESOLVED_EVENT = 'qelm-theme-resolved';

export function readThemeMode(): ThemeMode {
  try {
    const stored = window.localStorage.getItem(THEME_STORAGE_KEY);
    return stored === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

export function applyTheme(mode: ThemeMode): void {
  if (typeof document === 'undefined') return;
  document.documentElement.classList.toggle('dark', mode === 'dark');
  try {
    window.dispatchEvent(new CustomEvent<ThemeMode>(THEME_RESOLVED_EVENT, { detail: mode }));
  } catch {
    // A page without working events still has the class, which is what the styles key off.
  }
}

function storeThemeMode(mode: ThemeMode): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, mode);
  } catch {
    // Without storage the choice lasts for this session only.
  }
}

export function useThemeMode(): { mode: ThemeMode; setMode: (mode: ThemeMode) => void } {
  const [mode, setModeState] = useState<ThemeMode>(readThemeMode);

  const setMode = useCallback((next: ThemeMode) => {
    setModeState(next);
    storeThemeMode(next);
    applyTheme(next);
  }, []);

  useEffect(() => {
    applyTheme(mode);
  }, [mode]);

  return { mode, setMode };
}

/** Lets the native title bar follow the page; a refusal from the shell changes nothing on the page. */
export function setNativeTheme(mode: ThemeMode): Promise<void> {
  return setWindowTheme(mode).catch(() => undefined);
}

/** Keeps the window's native theme in step with the page, starting with the stored mode. */
export function syncNativeTheme(): () => void {
  void setNativeTheme(readThemeMode());
  const follow = (event: Event) => {
    const detail: unknown = (event as CustomEvent<unknown>).detail;
    if (detail === 'light' || detail === 'dark') void setNativeTheme(detail);
  };
  window.addEventListener(THEME_RESOLVED_EVENT, follow);
  return () => window.removeEventListener(THEME_RESOLVED_EVENT, follow);
}
