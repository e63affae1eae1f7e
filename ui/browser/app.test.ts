import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openApp, type AppPage, type FakeDisk } from './fakeNative';
import { useBrowser } from './harness';

const web = useBrowser();

const TRIP = '/home/an/Videos/Đà Lạt 2026';
const trip = Array.from({ length: 6 }, (_, i) => `${TRIP}/clip-${String(i + 1).padStart(2, '0')}.mp4`);
const tripDisk = (): FakeDisk => ({
  folders: { [TRIP]: trip },
  tags: {
    [trip[0]!]: { title: 'Đà Lạt — ngày đầu', rating: 4, year: '2026', genre: 'Vlog', tags: ['travel', 'family'] },
  },
  readErrors: { [trip[2]!]: 'Lỗi đọc file: Permission denied (os error 13)' },
});

const checked = (box: Locator) => box.evaluate((el) => (el as HTMLInputElement).checked);
// The notification channel's requests and the update checks run beside every screen.
const commands = async (app: AppPage) =>
  (await app.calls()).map((c) => c.cmd).filter((c) => !/^plugin:(window|http|updater)\|/.test(c));
const finish = async (app: AppPage) => {
  expect(app.problems).toEqual([]);
  await app.close();
};

/** The app with the folder's files listed: its list, and the count in the list's header. */
async function listFolder(root: string, paths: string[]) {
  const app = await openApp(web.browser, web.origin, { disk: { folders: { [root]: paths } } });
  const { page } = app;
  await app.answerDialog(root);
  await page.getByRole('button', { name: 'Thêm thư mục' }).click();
  const list = page.getByRole('grid', { name: 'Tệp' });
  await list.waitFor();
  const count = page.getByRole('region', { name: 'Tệp' }).getByText(/^\d+ (\/ \d+ đã chọn|tệp)$/);
  return { app, page, list, count };
}

async function openWithTrip(options: Parameters<typeof openApp>[2] = {}) {
  const app = await openApp(web.browser, web.origin, { disk: tripDisk(), ...options });
  await app.answerDialog(TRIP);
  const vi = (options.locale ?? 'vi-VN') === 'vi-VN';
  await app.page.getByRole('button', { name: vi ? 'Thêm thư mục' : 'Add folder' }).click();
  await app.page.getByRole('grid', { name: vi ? 'Tệp' : 'Files' }).waitFor();
  return app;
}

describe('landing', () => {
  it.each([
    { theme: 'dark', locale: 'vi-VN', ready: 'Sẵn sàng', tagline: 'Quản lý thông tin video MP4' },
    { theme: 'light', locale: 'en-US', ready: 'Ready', tagline: 'MP4 Video Metadata Manager' },
  ] as const)('$theme, $locale: the card, no header buttons, and the footer', async ({ theme, locale, ready, tagline }) => {
    const app = await openApp(web.browser, web.origin, { theme, locale });
    const { page } = app;
    expect(await page.getByRole('heading', { name: tagline }).isVisible()).toBe(true);
    // Only the notification bell: no add buttons before the first files.
    const bell = page.getByTestId('notification-bell');
    expect(await page.getByRole('banner').getByRole('button').count()).toBe(await bell.count());
    expect(await page.getByRole('contentinfo').innerText()).toMatch(new RegExp(`^${ready}\\s+v1\\.1\\.6$`));
    await app.screenshot(`landing-${theme}-${locale}.png`);
    // Nothing on the idle landing runs an endless animation: the glow breathes from a timer,
    // and stands still when reduced motion is asked for.
    const endless = () =>
      page.evaluate(() => document.getAnimations().filter((a) => a.effect?.getTiming().iterations === Infinity).length);
    expect(await endless()).toBe(0);
    const glow = page.locator('.k-breathe');
    expect(await glow.getAttribute('data-breath')).toMatch(/^[0-2]$/);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await expect.poll(() => glow.getAttribute('data-breath')).toBe('1');
    await finish(app);
  });
});

describe('loading', () => {
  it('adds chosen files through the dialog, showing the reading banner until the records arrive', async () => {
    const app = await openApp(web.browser, web.origin, { disk: { hold: ['korvel_read_metadata'] } });
    const { page } = app;
    await app.answerDialog(['/home/an/a.mp4', '/home/an/b.mov']);
    await page.getByRole('button', { name: 'Thêm tệp' }).click();
    const banner = page.getByRole('status').filter({ hasText: /Đang/ });
    await banner.waitFor();
    expect(await banner.innerText()).toBe('Đang đọc thông tin tệp…\nĐang khởi tạo…');
    await app.screenshot('banner-reading-dark.png');
    await app.release('korvel_read_metadata');
    await page.getByRole('grid', { name: 'Tệp' }).waitFor();
    expect(await page.getByRole('banner').innerText()).toContain('· 2 tệp');
    expect(await page.getByRole('contentinfo').innerText()).toMatch(/^2 tệp/);
    const calls = await app.calls();
    expect(calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      title: 'Chọn tệp video',
      multiple: true,
      directory: false,
      filters: [{ name: 'Video MP4', extensions: ['mp4', 'm4v', 'mov', 'm4b'] }],
    });
    expect(await commands(app)).toEqual(['plugin:app|version', 'plugin:dialog|open', 'korvel_trust_paths', 'korvel_read_metadata']);
    await finish(app);
  });

  it('scans a folder with progress, the found count and the last path cut to 60 characters', async () => {
    const app = await openApp(web.browser, web.origin, { disk: { ...tripDisk(), hold: ['korvel_scan_folder'] }, theme: 'light' });
    const { page } = app;
    await app.answerDialog(TRIP);
    await page.getByRole('button', { name: 'Thêm thư mục' }).click();
    const banner = page.getByRole('status').filter({ hasText: /Đang/ });
    await banner.waitFor();
    expect(await banner.innerText()).toBe('Đang quét thư mục…\nĐang khởi tạo…');
    const long = `${TRIP}/một thư mục rất dài để thử/clip-99.mp4`;
    await app.emit('korvel://scan-progress', { count: 50, current_path: long });
    await expect.poll(() => banner.innerText()).toBe(`Đang quét thư mục…\nĐã tìm thấy 50 tệp · …${Array.from(long).slice(-59).join('')}`);
    await app.screenshot('banner-scanning-light.png');
    await app.release('korvel_scan_folder');
    await page.getByRole('grid', { name: 'Tệp' }).waitFor();
    expect(await page.getByRole('row').count()).toBe(6);
    expect(await commands(app)).toEqual(['plugin:app|version', 'plugin:dialog|open', 'korvel_scan_folder', 'korvel_read_metadata']);
    await finish(app);
  });

  it('shows only the error panel for a failed scan; Ctrl+O still adds files and the panel goes', async () => {
    const app = await openApp(web.browser, web.origin, { locale: 'en-US' });
    const { page } = app;
    await app.answerDialog('/home/an/nope', ['/home/an/a.mp4']);
    await page.getByRole('button', { name: 'Add folder' }).click();
    const panel = page.getByRole('alert');
    await panel.waitFor();
    expect(await panel.innerText()).toBe('Failed to load source\nThư mục không tồn tại: /home/an/nope');
    expect(await page.getByRole('heading').count()).toBe(0);
    await app.screenshot('error-panel-dark-en.png');
    await page.keyboard.press('Control+O');
    await page.getByRole('grid', { name: 'Files' }).waitFor();
    expect(await panel.count()).toBe(0);
    await finish(app);
  });

  it('a read answer that does not fit shows the error panel and lists nothing; a malformed drop is reported and passed over', async () => {
    const app = await openApp(web.browser, web.origin, {
      locale: 'en-US',
      disk: { tags: { '/home/an/a.mp4': { rating: 'five' } }, folders: { '/home/an/Videos': ['/home/an/Videos/v.mp4'] } },
    });
    const { page } = app;
    await app.answerDialog(['/home/an/a.mp4']);
    await page.getByRole('button', { name: 'Add files' }).click();
    const panel = page.getByRole('alert');
    await panel.waitFor();
    expect(await panel.innerText()).toBe(
      `Failed to load source\nthe shell's answer to "korvel_read_metadata" is malformed: [0].rating: Invalid input: expected number, received string`,
    );
    expect(await page.getByRole('row').count()).toBe(0);
    await app.screenshot('malformed-read-dark-en.png');

    await app.emit('korvel://drag-drop', { type: 'drop', paths: '/home/an/Videos' });
    await app.emit('korvel://drag-drop', { type: 'drop', paths: ['/home/an/Videos'] });
    await expect.poll(() => page.getByRole('row').count()).toBe(1);
    expect(app.problems.splice(0)).toEqual([
      expect.stringMatching(/^console: \[korvel\] dropped a malformed "korvel:\/\/drag-drop" payload \(paths: .+\): \{"type":"drop","paths":"\/home\/an\/Videos"\}$/),
    ]);
    await finish(app);
  });

  it('loading into a listed folder disables the add buttons without a banner', async () => {
    const app = await openWithTrip();
    const { page } = app;
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: { disk: FakeDisk } }).__fake;
      fake.disk.hold = ['korvel_scan_folder'];
      fake.disk.folders!['/home/an/More'] = ['/home/an/More/x.mp4'];
      fake.disk.dialog = ['/home/an/More'];
    });
    await page.getByRole('button', { name: 'Thêm thư mục' }).click();
    const loadingButton = page.getByRole('button', { name: 'Đang nạp…' });
    await loadingButton.waitFor();
    expect(await loadingButton.isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Thêm tệp' }).isDisabled()).toBe(true);
    expect(await page.getByRole('status').filter({ hasText: /Đang/ }).count()).toBe(0);
    await app.release('korvel_scan_folder');
    await expect.poll(() => page.getByRole('row').count()).toBe(7);
    expect(await page.getByRole('button', { name: 'Thêm thư mục' }).isEnabled()).toBe(true);
    await finish(app);
  });

  it('takes a desktop drop: the files first, then each folder in order', async () => {
    const app = await openApp(web.browser, web.origin, {
      disk: { folders: { '/d/Videos': ['/d/Videos/v.mp4'], '/d/notes.backup': ['/d/notes.backup/n.m4v'] } },
    });
    await app.emit('korvel://drag-drop', { paths: ['/d/Videos', '/d/clip.MOV', '/d/notes.backup'] });
    await expect.poll(() => app.page.getByRole('row').count()).toBe(3);
    const calls = (await app.calls()).filter((c) => c.cmd.startsWith('korvel_'));
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ['korvel_trust_paths', { paths: ['/d/clip.MOV'] }],
      ['korvel_read_metadata', { paths: ['/d/clip.MOV'] }],
      ['korvel_scan_folder', { root: '/d/Videos', recursive: true }],
      ['korvel_read_metadata', { paths: ['/d/Videos/v.mp4'] }],
      ['korvel_scan_folder', { root: '/d/notes.backup', recursive: true }],
      ['korvel_read_metadata', { paths: ['/d/notes.backup/n.m4v'] }],
    ]);
    expect(await app.page.getByRole('row').allInnerTexts()).toEqual([
      expect.stringContaining('clip.MOV'),
      expect.stringContaining('v.mp4'),
      expect.stringContaining('n.m4v'),
    ]);
    await finish(app);
  });
});

describe('file list', () => {
  it('ticks by row, tick-all, read-error dot, remove buttons and Delete', async () => {
    const app = await openWithTrip();
    const { page } = app;
    const list = page.getByRole('grid', { name: 'Tệp' });
    const header = page.getByRole('checkbox', { name: 'Tick / bỏ tick tất cả tệp' });
    const count = page.getByRole('region', { name: 'Tệp' }).getByText(/^\d+ (\/ \d+ đã chọn|tệp)$/);
    const rowOf = (name: string) => list.getByRole('row', { name: new RegExp(name) });

    expect(await count.innerText()).toBe('6 tệp');
    expect(await checked(header)).toBe(true);

    // A press on the row toggles its tick; so does its checkbox, once.
    await rowOf('clip-02').click();
    expect(await count.innerText()).toBe('5 / 6 đã chọn');
    expect(await checked(page.getByRole('checkbox', { name: 'Tick để áp dụng cho clip-02.mp4' }))).toBe(false);
    await page.getByRole('checkbox', { name: 'Tick để áp dụng cho clip-04.mp4' }).click({ force: true });
    expect(await count.innerText()).toBe('4 / 6 đã chọn');
    expect(await header.evaluate((el) => el.closest('[data-indeterminate]') !== null)).toBe(true);

    // The read error shows as a labelled dot with the error text in its tooltip.
    const dot = rowOf('clip-03').getByRole('img', { name: 'Lỗi đọc' });
    await dot.hover();
    await expect
      .poll(() => page.getByRole('tooltip').allInnerTexts(), { timeout: 4000 })
      .toContain('Lỗi đọc: Lỗi đọc file: Permission denied (os error 13)');

    await rowOf('clip-05').hover();
    await page.waitForTimeout(600);
    await app.screenshot('file-list-dark-vi.png');

    // Tick-all with one unticked ticks all; again unticks all.
    await header.click({ force: true });
    expect(await count.innerText()).toBe('6 tệp');
    await header.click({ force: true });
    expect(await count.innerText()).toBe('6 tệp');
    const removeTicked = page.getByRole('button', { name: 'Gỡ 0 tệp đã chọn' });
    expect(await removeTicked.isDisabled()).toBe(true);
    await removeTicked.hover({ force: true });
    await expect
      .poll(() => page.getByRole('tooltip').allInnerTexts(), { timeout: 4000 })
      .toContain('Tick tệp để xoá khỏi danh sách');

    // Delete with nothing ticked removes the focused row's file.
    await rowOf('clip-06').click();
    await rowOf('clip-06').click();
    await page.keyboard.press('Delete');
    expect(await list.getByRole('row').count()).toBe(5);
    expect(await rowOf('clip-06').count()).toBe(0);

    // With ticks, Delete removes only the ticked files.
    await rowOf('clip-01').click();
    await rowOf('clip-02').click();
    await page.keyboard.press('Backspace');
    expect(await list.getByRole('row').allInnerTexts()).toEqual([
      expect.stringContaining('clip-03'),
      expect.stringContaining('clip-04'),
      expect.stringContaining('clip-05'),
    ]);

    // The row's own remove button, shown on hover.
    await rowOf('clip-04').hover();
    await page.getByRole('button', { name: 'Gỡ clip-04.mp4' }).click();
    expect(await list.getByRole('row').count()).toBe(2);
    // The header's remove button takes the ticked ones.
    await rowOf('clip-05').click();
    await page.getByRole('button', { name: 'Gỡ 1 tệp đã chọn' }).click();
    expect(await list.getByRole('row').allInnerTexts()).toEqual([expect.stringContaining('clip-03')]);

    // Removing the last file brings the landing back.
    await rowOf('clip-03').hover();
    await page.getByRole('button', { name: 'Gỡ clip-03.mp4' }).click();
    await page.getByRole('heading', { name: 'Quản lý thông tin video MP4' }).waitFor();
    await finish(app);
  });
});

describe('long list', () => {
  it('holds every file in order to the last, ticked, and a tick changes only its row', async () => {
    const root = '/home/an/Big';
    const big = Array.from({ length: 3000 }, (_, i) => `${root}/clip ${String(i).padStart(5, '0')}.mp4`);
    const { app, list, count } = await listFolder(root, big);
    // A long list is taken in over a few frames.
    await expect.poll(() => count.innerText()).toBe('3000 tệp');
    // Untick the first row; the end of the list is reached by scrolling.
    await list.getByRole('row', { name: /clip 00000/ }).click();
    // The end of the list holds the last files, in order, ticked.
    await expect
      .poll(async () => {
        await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
        return list.getByRole('row').last().innerText();
      })
      .toContain('clip 02999.mp4');
    const tail = await list.getByRole('row').evaluateAll((rows) =>
      rows.map((r) => [r.textContent?.match(/clip \d+/)?.[0], r.getAttribute('aria-selected')]),
    );
    expect(tail.slice(-3)).toEqual([
      ['clip 02997', 'true'],
      ['clip 02998', 'true'],
      ['clip 02999', 'true'],
    ]);
    expect(await count.innerText()).toBe('2999 / 3000 đã chọn');
    await list.getByRole('row', { name: /clip 02998/ }).click();
    expect(await list.getByRole('row', { name: /clip 02998/ }).getAttribute('aria-selected')).toBe('false');
    expect(await list.getByRole('row', { name: /clip 02999/ }).getAttribute('aria-selected')).toBe('true');
    expect(await count.innerText()).toBe('2998 / 3000 đã chọn');
    await list.evaluate((el) => el.scrollTo(0, 0));
    await expect.poll(() => list.getByRole('row', { name: /clip 00000/ }).getAttribute('aria-selected')).toBe('false');
    await app.screenshot('file-list-long.png');
    await finish(app);
  });

  it('a row takes its live controls when the focus or the pointer first comes to it', async () => {
    const root = '/home/an/Live';
    const { app, page, list } = await listFolder(
      root,
      Array.from({ length: 40 }, (_, i) => `${root}/clip ${String(i).padStart(3, '0')}.mp4`),
    );
    // The kit's live controls number their elements; the still ones a row is first drawn with do not.
    const live = (name: string) => page.locator(`button[aria-label="Gỡ ${name}"]`).evaluate((b) => b.id !== '');
    // The pointer arriving in one move over a row never reached opens the row's tooltip.
    expect(await live('clip 008.mp4')).toBe(false);
    const box = (await list.getByRole('row', { name: 'clip 008.mp4' }).getByText('clip 008.mp4', { exact: true }).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await expect.poll(() => page.getByRole('tooltip').allInnerTexts(), { timeout: 4000 }).toEqual([`${root}/clip 008.mp4`]);
    expect(await live('clip 005.mp4')).toBe(false);
    // Focus sent to a still control (as Tab sends it) stays where it went, on the live control.
    await page.locator('button[aria-label="Gỡ clip 005.mp4"]').focus();
    expect(await live('clip 005.mp4')).toBe(true);
    expect(await page.evaluate(() => [document.activeElement?.getAttribute('aria-label'), document.activeElement?.id !== ''])).toEqual([
      'Gỡ clip 005.mp4',
      true,
    ]);
    // A click on a row reached just now ticks its box once.
    const box12 = (await list.getByRole('checkbox', { name: 'Tick để áp dụng cho clip 012.mp4' }).locator('..').locator('..').boundingBox())!;
    await page.mouse.click(box12.x + box12.width / 2, box12.y + box12.height / 2);
    expect(await list.getByRole('row', { name: 'clip 012.mp4' }).getAttribute('aria-selected')).toBe('false');
    await finish(app);
  });

  it('moves and ticks by keyboard and Shift+click, bringing the focused row into view', async () => {
    const root = '/home/an/Keys';
    const names = Array.from({ length: 400 }, (_, i) => `clip ${String(i).padStart(3, '0')}.mp4`);
    const { app, page, list, count } = await listFolder(
      root,
      names.map((n) => `${root}/${n}`),
    );
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
    const ticked = (name: string) => list.getByRole('row', { name }).getAttribute('aria-selected');
    // A long list is taken in over a few frames.
    await expect.poll(() => list.getAttribute('aria-rowcount')).toBe('400');

    // Escape unticks all; a click ticks its row and makes it the tab stop.
    await list.getByRole('row', { name: 'clip 000.mp4' }).click();
    await page.keyboard.press('Escape');
    expect(await count.innerText()).toBe('400 tệp');
    await list.getByRole('row', { name: 'clip 002.mp4' }).click();
    expect(await count.innerText()).toBe('1 / 400 đã chọn');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('clip 003.mp4');
    await page.keyboard.press('Space');
    expect(await ticked('clip 003.mp4')).toBe('true');
    // Shift+arrows tick from the last ticked row; Shift+click ticks a range too.
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+ArrowDown');
    expect(await focused()).toBe('clip 005.mp4');
    expect(await count.innerText()).toBe('4 / 400 đã chọn');
    await list.getByRole('row', { name: 'clip 009.mp4' }).click({ modifiers: ['Shift'] });
    expect(await count.innerText()).toBe('8 / 400 đã chọn');
    const positions = await list.getByRole('row').evaluateAll((rows) =>
      rows.slice(0, 3).map((r) => [r.getAttribute('aria-rowindex'), r.getAttribute('tabindex')]),
    );
    expect(positions).toEqual([
      ['1', '-1'],
      ['2', '-1'],
      ['3', '-1'],
    ]);

    // End and typed letters move far down the list; the row is drawn and focused there.
    await page.keyboard.press('End');
    await expect.poll(focused).toBe('clip 399.mp4');
    expect(await list.getByRole('row', { name: 'clip 399.mp4' }).isVisible()).toBe(true);
    expect(await list.getByRole('row', { name: 'clip 399.mp4' }).getAttribute('aria-rowindex')).toBe('400');
    await page.keyboard.type('clip 2');
    await expect.poll(focused).toBe('clip 200.mp4');
    await page.keyboard.press('Home');
    await expect.poll(focused).toBe('clip 000.mp4');
    // Ctrl+A ticks every file, listed or not drawn.
    await page.keyboard.press('Control+a');
    expect(await count.innerText()).toBe('400 tệp');
    expect(await page.getByRole('checkbox', { name: 'Tick / bỏ tick tất cả tệp' }).isChecked()).toBe(true);
    await finish(app);
  });
});

describe('properties pane', () => {
  it('selects by click, Ctrl+click and Shift+click, and shows the one file’s values', async () => {
    const app = await openApp(web.browser, web.origin, { disk: tripDisk(), theme: 'light', locale: 'en-US' });
    const { page } = app;
    await app.answerDialog([trip[0]!]);
    await page.getByRole('button', { name: 'Add files' }).click();
    const pane = page.locator('[data-field]');
    const row = (field: string) => page.locator(`[data-field="${field}"]`);
    await row('title').waitFor();
    expect(await pane.count()).toBe(25);
    expect(await page.getByText('25 ungrouped').isVisible()).toBe(true);
    expect(await row('title').innerText()).toContain('Đà Lạt — ngày đầu');
    expect(await row('rating').innerText()).toContain('★★★★');
    expect(await row('tags').innerText()).toContain('travel, family');

    await row('subtitle').click();
    await row('tags').click({ modifiers: ['Shift'] });
    await row('genre').click({ modifiers: ['Control'] });
    const marks = () =>
      pane.evaluateAll((rows) =>
        rows.map((r) => `${(r as HTMLElement).dataset.field}${r.hasAttribute('data-active') ? '*' : ''}${r.hasAttribute('data-multi') ? '+' : ''}`).filter((m) => /[*+]/.test(m)),
      );
    expect(await marks()).toEqual(['subtitle*+', 'rating+', 'tags+', 'genre+']);
    await row('rating').click({ modifiers: ['Control'] });
    expect(await marks()).toEqual(['subtitle*+', 'tags+', 'genre+']);

    // With no group selected the push button says how to use it.
    await row('year').getByRole('button', { name: 'Add to group' }).hover({ force: true });
    await expect.poll(() => page.getByRole('tooltip').allInnerTexts(), { timeout: 4000 }).toContain('Select a group to add to');
    await page.waitForTimeout(400);
    await app.screenshot('properties-light-en.png');

    // A second file hides the values.
    await app.answerDialog([trip[1]!]);
    await page.getByRole('button', { name: 'Add files' }).click();
    await expect.poll(() => page.getByRole('row').count()).toBe(2);
    expect(await row('title').innerText()).not.toContain('Đà Lạt');
    await finish(app);
  });
});
