import { fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { useTranslation } from 'react-i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import { initI18next } from './i18next';
import { LanguageToggle } from './LanguageToggle';
import { localeStore } from './localeStore';
import { entryText, fillPlaceholders, translate, useTranslate } from './translate';

describe('fillPlaceholders', () => {
  it.each([
    ['{n} tệp', { n: 3 }, '3 tệp'],
    ['{n} tệp', undefined, '{n} tệp'],
    ['{n} tệp', {}, '{n} tệp'],
    ['{n} tệp', { n: undefined }, '{n} tệp'],
    ['{n} tệp', { n: 0 }, '0 tệp'],
    ['{n} tệp', { n: null }, 'null tệp'],
    ['{ok} / {fail} / {ok}', { ok: 2, fail: 'x' }, '2 / x / 2'],
    ['{a_1}{b}', { a_1: 'A' }, 'A{b}'],
    ['{} {n-m} { n }', { n: 1 }, '{} {n-m} { n }'],
    ['{toString}', {}, '{toString}'],
    ['{n}', { n: '$& $1' }, '$& $1'],
  ])('%j with %j gives %j', (text, params, expected) => {
    expect(fillPlaceholders(text, params)).toBe(expected);
  });
});

describe('translate', () => {
  it('looks up the current locale at the moment of the call', () => {
    localeStore.getState().setLocale('vi');
    expect(translate('files.count', { n: 3 })).toBe('3 tệp');
    expect(translate('files.count')).toBe('{n} tệp');
    expect(translate('files.count', { total: 9 })).toBe('{n} tệp');
    localeStore.getState().setLocale('en');
    expect(translate('files.count', { n: 3 })).toBe('3 files');
    expect(translate('lang.switch-tip')).toBe('Change interface language');
  });

  it('falls back to the Vietnamese text of an entry without English', () => {
    expect(entryText({ vi: 'Chỉ tiếng Việt' }, 'en')).toBe('Chỉ tiếng Việt');
    expect(entryText({ vi: 'Tệp', en: 'File' }, 'en')).toBe('File');
  });
});

function Texts() {
  const t = useTranslate();
  const { t: ti } = useTranslation();
  return (
    <>
      <p data-testid="dict">{t('files.count', { n: 2 })}</p>
      <p data-testid="i18n">{ti('channel.tray.unreadBadge', { count: 4 })}</p>
      <LanguageToggle />
    </>
  );
}

describe('switching the language', () => {
  beforeAll(() => {
    initI18next();
  });

  it('switches the dictionary texts and the i18next texts together', () => {
    localeStore.getState().setLocale('vi');
    render(<Texts />);
    expect(screen.getByTestId('dict').textContent).toBe('2 tệp');
    expect(screen.getByTestId('i18n').textContent).toBe('4 chưa đọc');
    expect(screen.getByRole('radiogroup', { name: 'Đổi ngôn ngữ giao diện' })).toBeTruthy();

    fireEvent.click(screen.getByRole('radio', { name: 'EN' }));

    expect(localeStore.getState().locale).toBe('en');
    expect(screen.getByTestId('dict').textContent).toBe('2 files');
    expect(screen.getByTestId('i18n').textContent).toBe('4 unread');
    expect(i18next.t('update.tray.downloading', { percent: 40 })).toBe('Downloading update... 40%');
    expect(screen.getByRole('radiogroup', { name: 'Change interface language' })).toBeTruthy();
    expect(screen.getByRole('radio', { name: 'EN' }).getAttribute('aria-checked')).toBe('true');
  });

  it('keeps the four lines of the forced-update text', () => {
    localeStore.getState().setLocale('en');
    expect(i18next.t('channel.forceUpdate.body', { current: '1.1.6', required: '1.2.0' })).toBe(
      'Current version: 1.1.6\nMinimum required: 1.2.0\n\nPlease update to continue using Korvel.',
    );
  });
});
