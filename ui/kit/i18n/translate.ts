import { useCallback } from 'react';
import { appDictionary, type DictEntry, type DictKey } from './dictionary';
import { localeStore, useLocale, type Locale } from './localeStore';

export type TranslateParams = Readonly<Record<string, unknown>>;
export type Translate = (key: DictKey, params?: TranslateParams) => string;

const PLACEHOLDER = /\{(\w+)\}/g;

/** Replaces every "{name}" whose value params holds; a placeholder without a value stays. */
export function fillPlaceholders(text: string, params?: TranslateParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    const value = Object.hasOwn(params, name) ? params[name] : undefined;
    return value === undefined ? whole : String(value);
  });
}

/** The text of an entry in a locale, the Vietnamese one when the locale has none. */
export function entryText(entry: DictEntry, locale: Locale): string {
  return entry[locale] ?? entry.vi;
}

export function lookup(locale: Locale, key: DictKey, params?: TranslateParams): string {
  const entry: DictEntry | undefined = appDictionary[key];
  // Keys are checked by the compiler; a key that still slips through shows itself.
  if (!entry) return key;
  return fillPlaceholders(entryText(entry, locale), params);
}

/** The lookup outside components, in the locale that is current at the moment of the call. */
export const translate: Translate = (key, params) => lookup(localeStore.getState().locale, key, params);

/** The lookup for components; they render again when the locale changes. */
export function useTranslate(): Translate {
  const locale = useLocale();
  return useCallback<Translate>((key, params) => lookup(locale, key, params), [locale]);
}
