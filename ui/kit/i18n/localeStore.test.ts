import { describe, expect, it, vi } from 'vitest';
import { createLocaleStore, defaultLocale, LOCALE_STORAGE_KEY } from './localeStore';

function browserLanguageIs(language: string) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
}

describe('defaultLocale', () => {
  it.each([
    ['en-GB', 'en'],
    ['EN-us', 'en'],
    ['en', 'en'],
    ['fr-FR', 'vi'],
    ['vi-VN', 'vi'],
    ['', 'vi'],
    [undefined, 'vi'],
  ])('browser language %j gives %s', (language, locale) => {
    expect(defaultLocale(language)).toBe(locale);
  });
});

describe('localeStore', () => {
  it('takes the browser language when nothing is stored', () => {
    browserLanguageIs('en-GB');
    expect(createLocaleStore().getState().locale).toBe('en');
    browserLanguageIs('fr');
    expect(createLocaleStore().getState().locale).toBe('vi');
  });

  it('a stored locale always wins over the browser language', () => {
    browserLanguageIs('en-GB');
    window.localStorage.setItem(LOCALE_STORAGE_KEY, '{"state":{"locale":"vi"},"version":0}');
    expect(createLocaleStore().getState().locale).toBe('vi');
  });

  it('writes the whole envelope on every change', () => {
    browserLanguageIs('vi');
    const store = createLocaleStore();
    store.getState().setLocale('en');
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('{"state":{"locale":"en"},"version":0}');
    store.getState().setLocale('vi');
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('{"state":{"locale":"vi"},"version":0}');
  });

  it.each(['not json', '{"state":{"locale":"fr"},"version":0}', '{"state":{},"version":0}', '{"state":null,"version":0}'])(
    'keeps the default over an unusable stored value %s',
    (stored) => {
      browserLanguageIs('en-US');
      window.localStorage.setItem(LOCALE_STORAGE_KEY, stored);
      expect(createLocaleStore().getState().locale).toBe('en');
    },
  );

  it('works in memory when local storage throws', () => {
    browserLanguageIs('vi');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    const store = createLocaleStore();
    expect(store.getState().locale).toBe('vi');
    store.getState().setLocale('en');
    expect(store.getState().locale).toBe('en');
  });
});
