import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { localeStore } from '../i18n/localeStore';
import { ThemeToggle } from './ThemeToggle';
import { applyTheme, readThemeMode, syncNativeTheme, THEME_RESOLVED_EVENT, THEME_STORAGE_KEY } from './themeMode';

function recordResolvedModes(): unknown[] {
  const seen: unknown[] = [];
  window.addEventListener(THEME_RESOLVED_EVENT, (e) => seen.push((e as CustomEvent<unknown>).detail));
  return seen;
}

describe('readThemeMode', () => {
  it.each([
    [null, 'dark'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'dark'],
    ['LIGHT', 'dark'],
    ['"light"', 'dark'],
  ])('stored %j reads as %s', (stored, mode) => {
    if (stored !== null) window.localStorage.setItem(THEME_STORAGE_KEY, stored);
    expect(readThemeMode()).toBe(mode);
  });

  it('reads dark when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    expect(readThemeMode()).toBe('dark');
  });
});

describe('applyTheme', () => {
  it('sets the dark class exactly for dark and announces the mode', () => {
    const seen = recordResolvedModes();
    applyTheme('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    applyTheme('light');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(seen).toEqual(['dark', 'light']);
  });
});

describe('ThemeToggle', () => {
  beforeEach(() => localeStore.setState({ locale: 'vi' }));
  let stopSync = () => {};
  afterEach(() => {
    stopSync();
    stopSync = () => {};
  });

  it('starts dark with nothing stored and applies it once on mount', () => {
    const seen = recordResolvedModes();
    render(<ThemeToggle />);
    expect(screen.getByRole('radiogroup', { name: 'Tối' })).toBeTruthy();
    expect(screen.getByRole('radio', { name: 'Tối' }).getAttribute('aria-checked')).toBe('true');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(seen).toContain('dark');
  });

  it('choosing light stores it, drops the class and turns the native window light', async () => {
    const shell = installFakeShell();
    stopSync = syncNativeTheme();
    const seen = recordResolvedModes();
    render(<ThemeToggle />);

    fireEvent.click(screen.getByRole('radio', { name: 'Sáng' }));

    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe('light');
    expect(seen.at(-1)).toBe('light');
    expect(screen.getByRole('radio', { name: 'Sáng' }).getAttribute('aria-checked')).toBe('true');
    await waitFor(() =>
      expect(shell.calls.at(-1)).toEqual({ cmd: 'plugin:window|set_theme', args: { theme: 'light' } }),
    );
    // The stored dark mode of the first render went to the window before anything else.
    expect(shell.calls[0]).toEqual({ cmd: 'plugin:window|set_theme', args: { theme: 'dark' } });
  });

  it.each(['vi', 'en'] as const)('reads "Sáng", "Tối" and the group "Tối" in the %s interface', (locale) => {
    localeStore.setState({ locale });
    render(<ThemeToggle />);
    expect(screen.getAllByRole('radio').map((radio) => radio.getAttribute('aria-label'))).toEqual(['Sáng', 'Tối']);
    expect(screen.getByRole('radiogroup').getAttribute('aria-label')).toBe('Tối');
  });

  it('choosing the selected mode again keeps it selected', () => {
    window.localStorage.setItem(THEME_STORAGE_KEY, 'light');
    render(<ThemeToggle />);
    fireEvent.click(screen.getByRole('radio', { name: 'Sáng' }));
    expect(screen.getByRole('radio', { name: 'Sáng' }).getAttribute('aria-checked')).toBe('true');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
  });

  it('still switches the page when storage and the shell refuse', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    // No shell at all: the native theme call rejects, and an unhandled rejection fails the run.
    stopSync = syncNativeTheme();
    render(<ThemeToggle />);
    fireEvent.click(screen.getByRole('radio', { name: 'Sáng' }));
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
