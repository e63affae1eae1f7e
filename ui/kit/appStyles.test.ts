import { afterEach, describe, expect, it } from 'vitest';
import { takeAppStyles } from './appStyles';

function linkStyles(loaded: boolean): HTMLLinkElement {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.media = 'print';
  link.setAttribute('data-app-styles', '');
  // No request is made here: the sheet is there or not as the case needs.
  Object.defineProperty(link, 'sheet', { value: loaded ? {} : null, configurable: true });
  document.head.appendChild(link);
  return link;
}

afterEach(() => {
  for (const link of document.head.querySelectorAll('link[data-app-styles]')) link.remove();
});

describe('takeAppStyles', () => {
  it('takes a sheet that has loaded for the screen at once', async () => {
    const link = linkStyles(true);
    await takeAppStyles();
    expect(link.media).toBe('all');
  });

  it.each(['load', 'error'])('waits for a sheet still loading, and takes it after its %s event', async (event) => {
    const link = linkStyles(false);
    let taken = false;
    const taking = takeAppStyles().then(() => (taken = true));
    await Promise.resolve();
    expect([taken, link.media]).toEqual([false, 'print']);
    link.dispatchEvent(new Event(event));
    await taking;
    expect(link.media).toBe('all');
  });

  it.each(['load', 'error'])('takes a second link whose %s settles it when the first one failed before', async (event) => {
    const link = linkStyles(false);
    link.href = 'data:text/css,';
    const taking = takeAppStyles();
    // The first link's error event is gone; the second link, for the screen, decides.
    const again = document.head.querySelector<HTMLLinkElement>('link[rel="stylesheet"]:not([data-app-styles])')!;
    expect(again.media).toBe('all');
    again.dispatchEvent(new Event(event));
    await taking;
    expect(link.isConnected).toBe(false);
    expect(again.isConnected).toBe(true);
    again.remove();
  });

  it('resolves on a page without the link', async () => {
    await expect(takeAppStyles()).resolves.toBeUndefined();
  });
});
