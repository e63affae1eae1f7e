import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PathText } from './controls/Tooltip';
import { followPageLanguage } from './i18n/pageLanguage';
import { localeStore } from './i18n/localeStore';
import { watchWindowActivity } from './windowActivity';

afterEach(() => localeStore.getState().setLocale('vi'));

describe('PathText', () => {
  // Each piece keeps its own line; a line may end only where a <wbr> stands, after a separator.
  it.each([
    ['/tmp/Phim he 2024/Hoàng hôn.mp4', ['/', 'tmp/', 'Phim he 2024/', 'Hoàng hôn.mp4']],
    ['C:\\Videos\\clip.mp4', ['C:\\', 'Videos\\', 'clip.mp4']],
    ['//server//share/a', ['//', 'server//', 'share/', 'a']],
    ['clip.mp4', ['clip.mp4']],
    ['/only/folder/', ['/', 'only/', 'folder/']],
  ])('%s breaks only after its separators', (path, pieces) => {
    const { container } = render(<PathText path={path} />);
    const shown = [...container.querySelectorAll('span.whitespace-pre')].map((s) => s.textContent);
    expect(shown).toEqual(pieces);
    expect(container.querySelectorAll('wbr')).toHaveLength(pieces.length - 1);
    expect(container.textContent).toBe(path);
  });
});

describe('followPageLanguage', () => {
  it('keeps lang on the interface language', () => {
    const root = document.createElement('html');
    root.lang = 'vi';
    localeStore.getState().setLocale('en');
    const stop = followPageLanguage(root);
    expect(root.lang).toBe('en');
    localeStore.getState().setLocale('vi');
    expect(root.lang).toBe('vi');
    stop();
    localeStore.getState().setLocale('en');
    expect(root.lang).toBe('vi');
  });
});

describe('watchWindowActivity', () => {
  it('marks the page inactive while unfocused or hidden, active again with the focus', () => {
    const focused = vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const stop = watchWindowActivity(window);
    const inactive = () => document.documentElement.hasAttribute('data-inactive');
    expect(inactive()).toBe(false);
    focused.mockReturnValue(false);
    window.dispatchEvent(new Event('blur'));
    expect(inactive()).toBe(true);
    focused.mockReturnValue(true);
    window.dispatchEvent(new Event('focus'));
    expect(inactive()).toBe(false);
    const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(inactive()).toBe(true);
    hidden.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(inactive()).toBe(false);
    stop();
  });
});
