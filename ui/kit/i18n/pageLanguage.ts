import { localeStore, type Locale } from './localeStore';

/**
 * Keeps the page's `lang` on the interface language, so that assistive technology reads the
 * texts in the language they are written in. Gives the function that stops following it.
 */
export function followPageLanguage(root: HTMLElement = document.documentElement): () => void {
  const apply = (locale: Locale) => {
    if (root.lang !== locale) root.lang = locale;
  };
  apply(localeStore.getState().locale);
  return localeStore.subscribe(({ locale }) => apply(locale));
}
