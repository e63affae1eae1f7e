import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persistedStorage } from '../persist';

export type Locale = 'vi' | 'en';

export const LOCALE_STORAGE_KEY = 'korvel-locale-v1';

export interface LocaleState {
  locale: Locale;
  setLocale: (locale: Locale) => void;
}

export function isLocale(value: unknown): value is Locale {
  return value === 'vi' || value === 'en';
}

/** English for an English-speaking browser, Vietnamese for every other (or an unknown) language. */
export function defaultLocale(browserLanguage: string | undefined): Locale {
  return browserLanguage?.toLowerCase().startsWith('en') ? 'en' : 'vi';
}

function browserLanguage(): string | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator.language || undefined;
}

export function createLocaleStore() {
  return create<LocaleState>()(
    persist(
      (set) => ({
        locale: defaultLocale(browserLanguage()),
        setLocale: (locale) => set({ locale }),
      }),
      {
        name: LOCALE_STORAGE_KEY,
        version: 0,
        storage: persistedStorage,
        partialize: (state) => ({ locale: state.locale }),
        // Only a locale the program knows replaces the default.
        merge: (stored, current) => {
          const locale: unknown = typeof stored === 'object' && stored !== null ? Reflect.get(stored, 'locale') : undefined;
          return isLocale(locale) ? { ...current, locale } : current;
        },
      },
    ),
  );
}

export const localeStore = createLocaleStore();
export const useLocale = (): Locale => localeStore((state) => state.locale);
