import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openApp, type AppPage, type FakeDisk } from './fakeNative';
import { serveTestPage, useBrowser } from './harness';

const web = useBrowser(() => serveTestPage('save-dialogs.html'), 120_000);

const DIR = '/home/an/Videos/Biển 2026';
const clips = ['Clip A.MOV', 'b.mp4', 'c.mp4', 'd.m4v'].map((name) => `${DIR}/${name}`);

async function open(disk: FakeDisk, look: { theme: 'light' | 'dark'; locale: 'vi-VN' | 'en-US' }, paths = clips) {
  const app = await openApp(web.browser, web.origin, { disk, ...look, path: '/browser/pages/save-dialogs.html' });
  await app.page.evaluate((p) => window.__fixture.addFiles(p), paths);
  return app;
}

const finish = async (app: AppPage) => {
  expect(app.problems).toEqual([]);
  await app.close();
};

describe('the confirm dialog', () => {
  it.each([
    {
      theme: 'dark',
      locale: 'vi-VN',
      t: { open: 'Xác nhận tuỳ chọn ghi', fromTitle: 'Từ tiêu đề', fromName: 'Từ tên tệp', keep: 'Giữ nguyên', titleCase: 'Hoa Đầu Từ', upper: 'CHỮ HOA', copy: 'Tạo bản sao', suffix: 'Hậu tố', reset: 'Đặt lại mặc định', cancel: 'Huỷ', empty: '(không tạo được slug — nguồn rỗng)', hint: (s: string) => `Ví dụ: tệp "vlog.mp4" sẽ tạo "vlog${s}.mp4"` },
    },
    {
      theme: 'light',
      locale: 'en-US',
      t: { open: 'Confirm save options', fromTitle: 'From title', fromName: 'From filename', keep: 'Keep', titleCase: 'Title Case', upper: 'UPPERCASE', copy: 'Create copy', suffix: 'Suffix', reset: 'Reset to defaults', cancel: 'Cancel', empty: '(slug empty — source has no alphanumeric chars)', hint: (s: string) => `Example: "vlog.mp4" → "vlog${s}.mp4"` },
    },
  ] as const)('$theme, $locale: live preview, copy suffix, reset and cancel', async ({ theme, locale, t }) => {
    const app = await open({ tags: { [clips[0]!]: { title: 'Hoàng hôn Đà Nẵng' } } }, { theme, locale });
    const { page } = app;
    await page.getByRole('button', { name: 'open save options' }).click();
    const dialog = page.getByRole('dialog', { name: t.open });
    await dialog.waitFor();
    const preview = dialog.getByTestId('save-preview');
    // Keeping the name shows neither the case choice nor a preview.
    expect(await preview.count()).toBe(0);
    expect(await dialog.getByRole('tab', { name: t.upper }).count()).toBe(0);

    await dialog.getByRole('tab', { name: t.fromTitle }).click();
    expect(await preview.innerText()).toContain('hoang-hon-da-nang.mov');
    await dialog.getByRole('tab', { name: t.titleCase }).click();
    expect(await preview.innerText()).toContain('Hoang-Hon-Da-Nang.mov');
    expect(await dialog.innerText()).toContain('💡 ');
    await dialog.getByRole('tab', { name: t.fromName }).click();
    expect(await preview.innerText()).toContain('Clip-A.mov');
    await app.screenshot(`save-options-rename-${theme}-${locale}.png`);

    await dialog.getByRole('tab', { name: t.copy }).click();
    const suffix = dialog.getByRole('textbox', { name: t.suffix });
    expect(await suffix.inputValue()).toBe('-edited');
    await suffix.fill('');
    expect(await dialog.innerText()).toContain(t.hint('-edited'));
    await suffix.fill('_v2' + 'x'.repeat(40));
    expect(await suffix.inputValue()).toHaveLength(32);
    await suffix.fill('_v2');
    expect(await dialog.innerText()).toContain(t.hint('_v2'));
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('korvel-save-options-v1')!))).toEqual({
      state: { output: 'copy', copySuffix: '_v2', rename: 'fromName', slugCase: 'title' },
      version: 0,
    });
    await app.screenshot(`save-options-copy-${theme}-${locale}.png`);

    await dialog.getByRole('button', { name: t.reset }).click();
    expect(await suffix.count()).toBe(0);
    expect(await dialog.getByRole('tab', { name: t.keep }).getAttribute('aria-selected')).toBe('true');
    // Cancel closes and undoes nothing.
    await dialog.getByRole('tab', { name: t.fromTitle }).click();
    await dialog.locator('button', { hasText: t.cancel }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('korvel-save-options-v1')!).state.rename)).toBe('fromTitle');
    await finish(app);
  });

  it('shows the sample name with no file listed and says so when no slug can be made', async () => {
    const app = await open({ tags: { '/v/—.mp4': { title: '???' } } }, { theme: 'dark', locale: 'vi-VN' }, []);
    const { page } = app;
    await page.getByRole('button', { name: 'open save options' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('tab', { name: 'Từ tiêu đề' }).click();
    expect(await dialog.getByTestId('save-preview').innerText()).toContain('vlog-da-lat-2026.mp4');
    await dialog.getByRole('tab', { name: 'Từ tên tệp' }).click();
    expect(await dialog.getByTestId('save-preview').innerText()).toContain('video-final-cut-export.mp4');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.evaluate(() => window.__fixture.addFiles(['/v/—.mp4']));
    await page.getByRole('button', { name: 'open save options' }).click();
    const empty = page.getByRole('dialog').getByTestId('save-preview').getByText('(không tạo được slug — nguồn rỗng)');
    expect(await empty.evaluate((el) => getComputedStyle(el).fontStyle)).toBe('italic');
    await finish(app);
  });
});

describe('the progress and results dialog', () => {
  const results: FakeDisk['writeResults'] = {
    [clips[1]!]: { status: 'Fallback', fallback_level: 'L3', sidecar_path: `${clips[1]}.korvel.json` },
    [clips[2]!]: { status: 'Fallback', fallback_level: 'L1' },
    [clips[3]!]: { status: 'Failed', error: 'Không ghi được tệp: Permission denied (os error 13)' },
  };

  it.each([
    { theme: 'dark', locale: 'vi-VN' },
    { theme: 'light', locale: 'en-US' },
  ] as const)('$theme, $locale: progress that cannot be closed, then the pills, the filter and the rows', async ({ theme, locale }) => {
    const vi = locale === 'vi-VN';
    const app = await open({ hold: ['korvel_write_metadata'], writeResults: results }, { theme, locale });
    const { page } = app;
    void page.evaluate(() => window.__fixture.run(['title'], 'Biển'));
    const dialog = page.getByRole('dialog');
    await dialog.getByText(vi ? 'Đang lưu thông tin…' : 'Saving metadata…').first().waitFor();
    expect(await dialog.getByRole('button').count()).toBe(0); // no close button while saving
    expect(await dialog.getByRole('progressbar').count()).toBe(1);

    // A payload delivered twice makes one row.
    const payload = { index: 2, total: 4, path: clips[2], status: 'Fallback', fallback_level: 'L1' };
    await app.emit('korvel://write-progress', payload);
    await app.emit('korvel://write-progress', payload);
    await dialog.getByText(vi ? 'Đã xử lý 1 / 4 tệp' : 'Processed 1 / 4 files').waitFor();
    expect(await dialog.getByRole('listitem').count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(await dialog.isVisible()).toBe(true);
    await app.screenshot(`save-progress-${theme}-${locale}.png`);

    await app.release('korvel_write_metadata');
    await dialog.getByText(vi ? 'Có lỗi khi lưu' : 'Save error').first().waitFor();
    const text = await dialog.innerText();
    for (const piece of vi
      ? ['Hoàn tất 4 tệp:', '1 OK', '2 cảnh báo', '1 lỗi', 'Tệp phụ', 'Cứu hộ', 'Lỗi', 'Đã lưu vào tệp phụ: b.mp4.korvel.json']
      : ['Completed 4 files:', '1 OK', '2 warnings', '1 errors', 'Sidecar', 'Fallback', 'Error', 'Saved to sidecar: b.mp4.korvel.json'])
      expect(text).toContain(piece);
    expect(text).toContain('Permission denied (os error 13)');
    const rows = dialog.getByRole('listitem');
    expect(await rows.count()).toBe(4);
    // Every written file can be shown in its folder; the failed one cannot.
    expect(await dialog.getByRole('button', { name: vi ? 'Mở thư mục chứa tệp' : 'Open containing folder', exact: true }).count()).toBe(3);
    await app.screenshot(`save-results-${theme}-${locale}.png`);

    await dialog.getByRole('button', { name: vi ? 'Chỉ lỗi / cảnh báo' : 'Issues only' }).click();
    expect(await rows.count()).toBe(3);
    await app.screenshot(`save-results-issues-${theme}-${locale}.png`);
    await dialog.getByRole('button', { name: vi ? 'Mở thư mục chứa tệp' : 'Open containing folder', exact: true }).first().click();
    expect(await dialog.isVisible()).toBe(true); // the folder button does not press the row
    const reveal = (await app.calls()).filter((c) => c.cmd === 'plugin:opener|reveal_item_in_dir');
    expect(reveal.map((c) => c.args)).toEqual([{ path: clips[1] }]);
    // Away from the folder button (whose tooltip would take the first Escape), Escape closes.
    await dialog.getByRole('heading').click();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => window.__fixture.state().saveState)).toBe('idle');
    await finish(app);
  });

  it('keeps the filter after closing and says when there are no issues; a row closes the dialog', async () => {
    const app = await open({ writeResults: { [clips[3]!]: { status: 'Failed', error: 'x' } } }, { theme: 'dark', locale: 'vi-VN' });
    const { page } = app;
    await page.evaluate(() => window.__fixture.run(['title'], 'Một'));
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Chỉ lỗi / cảnh báo' }).click();
    expect(await dialog.getByRole('listitem').count()).toBe(1);
    await dialog.getByRole('listitem').getByRole('button').first().click(); // the row itself
    await dialog.waitFor({ state: 'detached' });

    await page.evaluate(() => {
      (window as unknown as { __fake: { disk: FakeDisk } }).__fake.disk.writeResults = {};
    });
    await page.evaluate(() => window.__fixture.run(['title'], 'Hai'));
    await dialog.getByText('Đã lưu thành công').first().waitFor();
    const text = await dialog.innerText();
    // All four went well this time: the filter still stands.
    expect(text).toContain('4 OK');
    expect(text).toContain('Không có lỗi nào.');
    expect(text).toContain('Thông tin đã được nhúng vào tệp.');
    expect(await dialog.getByRole('listitem').count()).toBe(0);
    await app.screenshot('save-success-no-issues-dark-vi.png');
    await dialog.getByRole('button', { name: 'Đóng' }).last().click();
    await dialog.waitFor({ state: 'detached' });
    await finish(app);
  });
  it('closes from a row by Enter, Space, or a press on the row beside its folder button', async () => {
    const app = await open({}, { theme: 'light', locale: 'en-US' });
    const { page } = app;
    const dialog = page.getByRole('dialog');
    const presses: ((row: Locator) => Promise<void>)[] = [
      async (row) => {
        await row.getByRole('button').first().focus();
        await page.keyboard.press('Enter');
      },
      async (row) => {
        await row.getByRole('button').first().focus();
        await page.keyboard.press(' ');
      },
      // Between the folder button and the row's right edge: the row's, not the button's.
      async (row) => {
        const [r, b] = [(await row.boundingBox())!, (await row.getByRole('button', { name: 'Open containing folder' }).boundingBox())!];
        await page.mouse.click((b.x + b.width + r.x + r.width) / 2, b.y + b.height / 2);
      },
    ];
    for (const [i, press] of presses.entries()) {
      await page.evaluate((n) => window.__fixture.run(['title'], `Row ${n}`), i);
      await dialog.getByText('Saved successfully').first().waitFor();
      const row = dialog.getByRole('listitem').first();
      // The row's control and its folder button stand side by side, neither inside the other.
      expect(await row.locator('[role="button"] button, button [role="button"]').count()).toBe(0);
      await press(row);
      await dialog.waitFor({ state: 'detached' });
    }
    expect((await app.calls()).filter((c) => c.cmd === 'plugin:opener|reveal_item_in_dir')).toEqual([]);
    await finish(app);
  });

  it('draws only the rows in view of a long save, and every row can be scrolled to', async () => {
    const many = Array.from({ length: 300 }, (_, i) => `${DIR}/clip-${String(i + 1).padStart(3, '0')}.mp4`);
    const app = await open({}, { theme: 'light', locale: 'en-US' }, many);
    const { page } = app;
    await page.evaluate(() => window.__fixture.run(['title'], 'Long'));
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Completed 300 files:').first().waitFor();
    const rows = dialog.getByRole('listitem');
    const drawn = await rows.count();
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(60);
    expect(await rows.first().getAttribute('aria-setsize')).toBe('300');
    expect(await rows.first().innerText()).toContain('clip-001.mp4');

    // Down to the end of the box: the last rows are drawn, the first ones are gone.
    const list = dialog.getByRole('list');
    await list.evaluate((ul) => ul.parentElement!.scrollTo({ top: 1e6 }));
    await dialog.getByText('clip-300.mp4').waitFor();
    expect(await rows.last().getAttribute('aria-posinset')).toBe('300');
    expect(await dialog.getByText('clip-001.mp4').count()).toBe(0);
    expect(await rows.count()).toBeLessThan(60);
    // The last row sits inside the box, not below it.
    const box = await list.evaluate((ul) => ul.parentElement!.getBoundingClientRect().bottom);
    const last = await rows.last().evaluate((li) => li.getBoundingClientRect().bottom);
    expect(last).toBeLessThanOrEqual(box + 1);
    await app.screenshot('save-results-long-light-en.png');
    await rows.last().getByRole('button').first().click(); // a drawn row still closes the dialog
    await dialog.waitFor({ state: 'detached' });
    await finish(app);
  });
});
