import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { localeStore } from './localeStore';
import { i18nResources } from './resources';

/** Starts i18next in the stored locale and keeps its language in step with `localeStore`. */
export function initI18next(): () => void {
  void i18next.use(initReactI18next).init({
    resources: i18nResources,
    lng: localeStore.getState().locale,
    fallbackLng: 'en',
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  return localeStore.subscribe(({ locale }) => {
    if (locale !== i18next.language) void i18next.changeLanguage(locale);
  });
}
