import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { distFiles, openPausedPage, useBrowser } from './harness';

const web = useBrowser();

const STEPS = [
  { at: 0, width: '18%', status: 'Đang khởi động…' },
  { at: 220, width: '38%', status: 'Khởi tạo môi trường…' },
  { at: 480, width: '58%', status: 'Xác minh thư viện video…' },
  { at: 760, width: '78%', status: 'Tải tài nguyên…' },
  { at: 1080, width: '92%', status: 'Khởi động giao diện…' },
];
const READY = { width: '100%', status: 'Sẵn sàng' };

const fakeShell = `
  window.__shellCalls = [];
  window.__KORVEL_IPC__ = {
    invoke(cmd, argsJson) {
      window.__shellCalls.push({ cmd, args: JSON.parse(argsJson) });
      return Promise.resolve(cmd === 'plugin:app|version' ? '{"ok":"1.1.6"}' : '{"ok":null}');
    },
    listen() { return 1; },
    unlisten() {},
  };
`;

describe('build output', () => {
  it('is exactly the five embedded files, and the page holds no inline script', () => {
    const files = distFiles();
    const keys = [...files.keys()].sort();
    expect(keys).toHaveLength(5);
    expect(keys.filter((k) => /^\/assets\/index-[\w-]+\.js$/.test(k))).toHaveLength(1);
    expect(keys.filter((k) => /^\/assets\/index-[\w-]+\.css$/.test(k))).toHaveLength(1);
    expect(keys).toEqual(expect.arrayContaining(['/index.html', '/splash-boot.js', '/brand-logo.png']));

    const html = files.get('/index.html')!.toString('utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts.map(([, attrs]) => /src="([^"]+)"/.exec(attrs!)?.[1])).toEqual([
      keys.find((k) => k.endsWith('.js') && k.startsWith('/assets/')),
      '/splash-boot.js',
    ]);
    expect(scripts.every(([, , body]) => body!.trim() === '')).toBe(true);
    expect(html).not.toMatch(/\son[a-z]+=/i);
    // The bundle, then the stylesheet, in the head; the start script after the splash and #root.
    const css = keys.find((k) => k.endsWith('.css'))!;
    expect(html.indexOf(`href="${css}"`)).toBeGreaterThan(html.indexOf('<script type="module"'));
    expect(html.indexOf(`href="${css}"`)).toBeLessThan(html.indexOf('</head>'));
    // Linked for print, so that the splash paints before it has loaded; the bundle takes it.
    expect(html).toMatch(new RegExp(`<link rel="stylesheet"[^>]* href="${css}" media="print" data-app-styles>`));
    expect(html.indexOf('src="/splash-boot.js"')).toBeGreaterThan(html.indexOf('<div id="root">'));

    const config = JSON.parse(readFileSync(new URL('../../config/korvel.json', import.meta.url), 'utf8')) as { version: string };
    const version = config.version;
    expect(html).toContain(`>v${version}<`);

    const png = files.get('/brand-logo.png')!;
    expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([512, 512]);
  });
});

describe('splash', () => {
  it('walks its steps and is finished by force at 8 s when the app never mounts', async () => {
    const p = await openPausedPage(web.browser, web.origin, { withoutBundle: true });
    expect(await p.splash()).toMatchObject({ present: true, busy: true });
    for (const step of STEPS) {
      await p.at(step.at + 1);
      expect(await p.splash()).toMatchObject({ width: step.width, status: step.status });
    }
    await p.at(7999);
    expect(await p.splash()).toMatchObject({ width: '92%', status: 'Khởi động giao diện…', present: true, busy: true });
    await p.at(8001);
    expect(await p.splash()).toMatchObject({ ...READY, busy: false, fading: false });
    await p.at(8101);
    expect(await p.splash()).toMatchObject({ ...READY, fading: true });
    await p.at(8419);
    expect((await p.splash()).present).toBe(true);
    await p.at(8421);
    expect((await p.splash()).present).toBe(false);
    expect(await p.cspViolations()).toEqual([]);
    await p.context.close();
  });

  it('called at 150 ms keeps step 1 until 400 ms, then finishes once', async () => {
    const p = await openPausedPage(web.browser, web.origin, { withoutBundle: true });
    await p.at(10);
    await p.screenshot('splash-dark.png');
    await p.at(150);
    await p.finish();
    await p.at(399);
    expect(await p.splash()).toMatchObject({ width: '18%', status: 'Đang khởi động…', busy: true });
    await p.at(401);
    expect(await p.splash()).toMatchObject({ ...READY, busy: false });
    // Later calls change nothing.
    await p.finish();
    await p.at(819);
    expect(await p.splash()).toMatchObject({ ...READY, fading: true });
    await p.at(821);
    expect((await p.splash()).present).toBe(false);
    await p.context.close();
  });

  it('with reduced motion stands at 30 % with no steps and no transitions', async () => {
    const p = await openPausedPage(web.browser, web.origin, { withoutBundle: true, reducedMotion: 'reduce' });
    expect(await p.splash()).toMatchObject({ width: '30%', status: 'Đang khởi động…' });
    await p.at(1500);
    expect(await p.splash()).toMatchObject({ width: '30%', status: 'Đang khởi động…', busy: true });
    const transitions = await p.page.evaluate(() =>
      ['splash', 'splash-bar', 'splash-status'].map((id) => getComputedStyle(document.getElementById(id)!).transitionDuration),
    );
    expect(transitions).toEqual(['0s', '0s', '0s']);
    await p.finish();
    await p.at(1501);
    expect(await p.splash()).toMatchObject(READY);
    await p.context.close();
  });
});

describe('first paint theme', () => {
  it.each([
    { stored: null, scheme: 'light', dark: true },
    { stored: 'dark', scheme: 'light', dark: true },
    { stored: 'light', scheme: 'dark', dark: false },
    { stored: 'system', scheme: 'dark', dark: true },
    { stored: 'system', scheme: 'light', dark: false },
    { stored: 'sepia', scheme: 'dark', dark: false },
    { stored: 'throws', scheme: 'light', dark: true },
  ] as const)('stored $stored with a $scheme system: dark $dark', async ({ stored, scheme, dark }) => {
    const initScript =
      stored === 'throws'
        ? `localStorage.setItem('qelm-theme-mode', 'light');
           Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });`
        : stored === null
          ? ''
          : `localStorage.setItem('qelm-theme-mode', ${JSON.stringify(stored)});`;
    const p = await openPausedPage(web.browser, web.origin, { withoutBundle: true, colorScheme: scheme, initScript });
    const seen = await p.page.evaluate(() => ({
      dark: document.documentElement.classList.contains('dark'),
      background: getComputedStyle(document.getElementById('splash')!).backgroundColor,
    }));
    expect(seen).toEqual({ dark, background: dark ? 'rgb(22, 24, 28)' : 'rgb(245, 246, 248)' });
    await p.context.close();
  });
});

describe('the app', () => {
  it('finishes the splash after it has painted, and switching to light lasts across a restart', async () => {
    const p = await openPausedPage(web.browser, web.origin, { initScript: fakeShell, locale: 'vi-VN' });
    await p.at(40); // two animation frames: the app has mounted and asked the splash to finish
    await p.at(399);
    expect(await p.splash()).toMatchObject({ width: '18%', status: 'Đang khởi động…', present: true });
    await p.at(401);
    expect(await p.splash()).toMatchObject(READY);
    await p.at(900);
    expect((await p.splash()).present).toBe(false);

    const header = p.page.getByRole('banner');
    expect(await header.getByText('Korvel').isVisible()).toBe(true);
    expect(await p.page.getByRole('radio', { name: 'Tối' }).getAttribute('aria-checked')).toBe('true');
    expect(await p.page.getByRole('radio', { name: 'VI' }).getAttribute('aria-checked')).toBe('true');
    await p.screenshot('app-dark.png');

    await p.page.getByRole('radio', { name: 'Sáng' }).click();
    await p.at(1400);
    const after = await p.page.evaluate(() => ({
      dark: document.documentElement.classList.contains('dark'),
      stored: localStorage.getItem('qelm-theme-mode'),
      calls: (window as unknown as { __shellCalls: { cmd: string; args: unknown }[] }).__shellCalls,
    }));
    expect(after.dark).toBe(false);
    expect(after.stored).toBe('light');
    expect(after.calls[0]).toEqual({ cmd: 'plugin:window|set_theme', args: { theme: 'dark' } });
    expect(after.calls.at(-1)).toEqual({ cmd: 'plugin:window|set_theme', args: { theme: 'light' } });
    await p.page.getByRole('radio', { name: 'EN' }).hover();
    await p.at(3000);
    await expect.poll(() => p.page.getByRole('tooltip').allTextContents()).toEqual(['Đổi ngôn ngữ giao diện']);
    await p.page.getByRole('radio', { name: 'EN' }).click();
    await p.at(3100);
    expect(await p.page.getByRole('radiogroup', { name: 'Change interface language' }).count()).toBe(1);
    // The press may close the tooltip, and the pointer's own events come in real time while the
    // page's clock stands still: the pointer leaves and rests on the control again, and the clock
    // is moved past the tooltip's delay, so it opens the same way on every run.
    await p.page.getByRole('banner').getByText('Korvel').hover();
    await p.at(4000);
    await p.page.getByRole('radio', { name: 'EN' }).hover();
    await p.at(6000);
    await expect.poll(() => p.page.getByRole('tooltip').allTextContents()).toEqual(['Change interface language']);
    await p.screenshot('app-light.png');

    expect(await p.cspViolations()).toEqual([]);
    expect(p.problems).toEqual([]);

    // After a restart the very first paint is light, before any bundle code runs.
    await p.page.route('**/assets/*.js', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }));
    await p.restart();
    expect(await p.page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false);
    await p.at(10);
    await p.screenshot('splash-light.png');
    await p.context.close();
  });
});
