// The notification bell, tray, notice view, forced-update dialog and update dialog in a real
// browser, with the channel service and the updater answered by the fake shell.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { BROWSER_ROOT_SEED, keyFromSeed, manifest, newKey, notice, signedKeySet, signManifestBody } from '../test/channelFixtures';
import { openApp, type AppPage, type FakeDisk } from './fakeNative';
import { useBrowser } from './harness';

const web = useBrowser();

const root = keyFromSeed(BROWSER_ROOT_SEED);
const signer = newKey();
const HOST = 'https://api.quorvane.com';
const bytes = (text: string) => [...Buffer.from(text, 'utf8')];
const ago = (seconds: number) => new Date(Date.now() - seconds * 1000).toISOString();

/** The channel service answering a key set and this manifest, signed. */
function channel(overrides: Record<string, unknown>): FakeDisk['http'] {
  const body = JSON.stringify(manifest({ issued_at: ago(60), expires_at: '2099-01-01T00:00:00Z', ...overrides }));
  return {
    [`${HOST}/channel/keys`]: { body: bytes(JSON.stringify(signedKeySet(root, { 'k-2026': signer }))) },
    [`${HOST}/channel/manifest`]: {
      headers: [['x-manifest-signature', signManifestBody(body, signer, 'k-2026')]],
      body: bytes(body),
    },
  };
}

const notices = () => [
  notice('tip', {
    publishedAt: ago(36 * 3600),
    category: 'tip',
    content: { title_vi: 'Mẹo: giữ Shift để chọn nhiều tệp', body_vi_md: 'Giữ Shift rồi bấm để chọn một dải tệp liền nhau.\nCtrl để chọn rời.' },
  }),
  notice('security', {
    severity: 'critical',
    category: 'security',
    publishedAt: ago(90),
    content: {
      title_vi: 'Cập nhật bảo mật quan trọng cho bản 1.1.x',
      body_vi_md: 'Bản 1.1.7 sửa lỗi đọc tệp MP4 hỏng có thể làm treo chương trình. Hãy cập nhật sớm.',
      cta: { label_vi: 'Xem chi tiết', url: 'https://quorvane.com/security/2026-06' },
    },
  }),
  notice('maintenance', {
    severity: 'warning',
    publishedAt: ago(45 * 86400),
    content: { title_vi: 'Bảo trì máy chủ cập nhật', body_vi_md: 'Máy chủ cập nhật nghỉ 30 phút tối Chủ nhật.' },
  }),
  notice('english-only', { audience: { locale: 'en' }, content: { title_vi: 'Chỉ cho giao diện tiếng Anh', body_vi_md: '' } }),
];

const finish = async (app: AppPage) => {
  expect(app.problems).toEqual([]);
  await app.close();
};
/** The count badge drawn on a bell: it stands beside the bell's button, not inside it. */
const badgeOf = (bell: Locator) => bell.locator('xpath=..').getByTestId('bell-badge');
const calls = async (app: AppPage, cmd: string) => (await app.calls()).filter((c) => c.cmd === cmd);
const waitForCheck = (app: AppPage, n: number) =>
  expect.poll(async () => (await calls(app, 'plugin:updater|check')).length, { timeout: 30_000 }).toBeGreaterThanOrEqual(n);

describe('notification bell and tray', () => {
  it('counts unread notices and the update, lists them by severity, opens a notice and its link', async () => {
    const app = await openApp(web.browser, web.origin, {
      theme: 'dark',
      disk: { http: channel({ manifest_version: 3, notifications: notices() }), updates: [{ rid: 1, version: '1.2.0' }] },
    });
    const { page } = app;
    const bell = page.getByRole('button', { name: 'Thông báo' });
    await expect.poll(() => badgeOf(bell).textContent(), { timeout: 20_000 }).toBe('3');
    // The start-up check offers 1.2.0: the dialog comes, "Để sau" puts it away, the badge counts it.
    const modal = page.getByRole('dialog', { name: 'Đã có bản cập nhật mới' });
    await modal.waitFor({ timeout: 30_000 });
    await modal.getByRole('button', { name: 'Để sau' }).click();
    await modal.waitFor({ state: 'detached' });
    expect(await badgeOf(bell).textContent()).toBe('4');
    expect(await badgeOf(bell).getAttribute('aria-label')).toBe('4 chưa đọc');
    // The bell keeps its title as its name; the badge's words describe it.
    expect(await bell.evaluate((b) => document.getElementById(b.getAttribute('aria-describedby') ?? '')?.getAttribute('aria-label'))).toBe('4 chưa đọc');

    // A press on the badge's corner, where it stands out of the bell, opens the tray as the bell does.
    const corner = (await badgeOf(bell).boundingBox())!;
    await page.mouse.click(corner.x + corner.width - 2, corner.y + 2);
    const tray = page.getByRole('dialog', { name: 'Thông báo' });
    await tray.waitFor();
    expect(await bell.getAttribute('aria-expanded')).toBe('true');
    expect(await tray.getByTestId('tray-count').textContent()).toBe('3');
    expect(await tray.getByTestId('update-tray-row').textContent()).toContain('Bản cập nhật 1.2.0');
    expect(await tray.getByTestId('update-tray-row').textContent()).toContain('Đang chuẩn bị bản cập nhật...');
    const ids = await tray.locator('[data-notice-id]').evaluateAll((rows) => rows.map((r) => (r as HTMLElement).dataset.noticeId));
    expect(ids).toEqual(['security', 'maintenance', 'tip']);
    expect(await tray.locator('[data-notice-id="security"]').textContent()).toContain('2 phút trước');
    expect(await tray.locator('[data-notice-id="tip"]').textContent()).toContain('Hôm kia');
    expect(await tray.locator('[data-notice-id="maintenance"]').textContent()).toContain('2 tháng trước');
    // The tray sits under the bell, its right edge at the bell's, inside the window.
    const [b, t] = [await bell.boundingBox(), await tray.boundingBox()];
    expect(t!.y).toBeGreaterThanOrEqual(b!.y + b!.height);
    expect(t!.x + t!.width).toBeLessThanOrEqual(1440 - 8 + 0.5);
    await app.screenshot('channel-tray-vi-dark.png');

    // The call to action opens the link through the shell and marks the notice read, no view.
    await tray.getByRole('button', { name: 'Xem chi tiết', exact: true }).click();
    expect((await calls(app, 'plugin:opener|open_url')).map((c) => c.args)).toEqual([{ url: 'https://quorvane.com/security/2026-06' }]);
    expect(await tray.locator('[data-notice-id="security"] [data-unread-dot]').count()).toBe(0);
    expect(await page.getByRole('dialog', { name: 'Cập nhật bảo mật quan trọng cho bản 1.1.x' }).count()).toBe(0);
    expect(await tray.getByTestId('tray-count').textContent()).toBe('2');
    // The link's button keeps the focus; Escape from there still closes the tray.
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Xem chi tiết');
    await page.keyboard.press('Escape');
    await tray.waitFor({ state: 'detached' });
    await bell.click();
    await tray.waitFor();

    // A click on a row marks it read and opens the view over the tray.
    await tray.locator('[data-notice-id="maintenance"]').click();
    const view = page.getByRole('dialog', { name: 'Bảo trì máy chủ cập nhật' });
    await view.waitFor();
    expect(await view.textContent()).toContain('Máy chủ cập nhật nghỉ 30 phút tối Chủ nhật.');
    await app.screenshot('channel-notice-vi-dark.png');
    // Escape closes it, with the tray under it, whether the focus is on the row or elsewhere.
    for (const focus of ['row', 'body'] as const) {
      if (focus === 'body') {
        await bell.click();
        await tray.locator('[data-notice-id="maintenance"]').click();
        await view.waitFor();
        await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      }
      await page.keyboard.press('Escape');
      await view.waitFor({ state: 'detached' });
      await tray.waitFor({ state: 'detached' });
    }
    // The row's own control opens it from the keys, Enter and Space alike.
    for (const key of ['Enter', ' '] as const) {
      await bell.click();
      await tray.locator('[data-notice-id="maintenance"]').getByRole('button').first().focus();
      await page.keyboard.press(key);
      await view.waitFor();
      await page.keyboard.press('Escape');
      await view.waitFor({ state: 'detached' });
      await tray.waitFor({ state: 'detached' });
    }
    // Its close button is a press outside the tray, so both go.
    await bell.click();
    await tray.locator('[data-notice-id="maintenance"]').click();
    await view.getByRole('button', { name: 'Đóng' }).click();
    await view.waitFor({ state: 'detached' });
    await tray.waitFor({ state: 'detached' });
    await bell.click();
    expect(await tray.getByTestId('tray-count').textContent()).toBe('1');

    // × hides a notice without opening it; "mark all" reads the rest; the stored state says so.
    await tray.locator('[data-notice-id="tip"]').getByRole('button', { name: 'Bỏ qua' }).click();
    expect(await tray.locator('[data-notice-id]').count()).toBe(2);
    expect(await page.getByRole('dialog', { name: /Mẹo/ }).count()).toBe(0);
    expect(await tray.getByRole('button', { name: 'Đánh dấu đã đọc tất cả' }).count()).toBe(0);
    expect(await badgeOf(bell).textContent()).toBe('1');
    const inbox = JSON.parse((await page.evaluate(() => localStorage.getItem('velmora:channel:inbox-state:v1')))!) as Record<string, { readAt: number | null; dismissedAt: number | null }>;
    expect(Object.keys(inbox).sort()).toEqual(['maintenance', 'security', 'tip']);
    expect(inbox.tip!.dismissedAt).not.toBeNull();

    // Escape and a press outside close the tray.
    await page.keyboard.press('Escape');
    await tray.waitFor({ state: 'detached' });
    await bell.click();
    await tray.waitFor();
    await page.mouse.click(300, 400);
    await tray.waitFor({ state: 'detached' });
    await finish(app);
  });

  it('reads in English after a switch while the times stay in the starting language; light theme', async () => {
    const app = await openApp(web.browser, web.origin, {
      theme: 'light',
      disk: { http: channel({ manifest_version: 3, notifications: notices().slice(0, 2) }) },
    });
    const { page } = app;
    const bell = page.getByRole('button', { name: 'Thông báo' });
    await expect.poll(() => badgeOf(bell).textContent(), { timeout: 20_000 }).toBe('2');
    await page.getByText('EN', { exact: true }).click();
    const enBell = page.getByRole('button', { name: 'Notifications' });
    await enBell.click();
    const tray = page.getByRole('dialog', { name: 'Notifications' });
    await tray.waitFor();
    expect(await tray.getByRole('button', { name: 'Mark all as read' }).count()).toBe(1);
    expect(await tray.locator('[data-notice-id="security"]').textContent()).toContain('2 phút trước');
    expect(await tray.locator('[data-notice-id="security"] [data-unread-dot]').getAttribute('title')).toBe('Unread');
    await app.screenshot('channel-tray-en-light.png');
    await tray.getByRole('button', { name: 'Mark all as read' }).click();
    expect(await badgeOf(enBell).count()).toBe(0);
    expect(await tray.getByRole('button', { name: 'Mark all as read' }).count()).toBe(0);
    await finish(app);
  });

  it('takes a click at the centre of every button of a tray whose list scrolls', async () => {
    const many = Array.from({ length: 7 }, (_, i) =>
      notice(`n${i}`, {
        publishedAt: ago(600 * (i + 1)),
        content: {
          title_vi: `Thông báo số ${i}`,
          body_vi_md: 'Nội dung đủ dài để chiếm hai dòng trong khay thông báo của chương trình.',
          cta: i % 2 ? { label_vi: `Mở ${i}`, url: `https://quorvane.com/notice/${i}` } : null,
        },
      }),
    );
    const app = await openApp(web.browser, web.origin, { disk: { http: channel({ manifest_version: 1, notifications: many }) } });
    const { page } = app;
    const bell = page.getByRole('button', { name: 'Thông báo' });
    await expect.poll(() => badgeOf(bell).textContent(), { timeout: 20_000 }).toBe('7');
    await bell.click();
    const tray = page.getByTestId('notification-tray');
    const list = tray.locator('[data-notice-id]').first().locator('..');
    expect(await list.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    /** A click at the button's centre, once it is scrolled into the list's view; whether the button itself was under it. */
    const clickCentre = async (button: ReturnType<typeof tray.locator>) => {
      await button.scrollIntoViewIfNeeded();
      const b = (await button.boundingBox())!;
      const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
      const hit = await button.evaluate((el, [px, py]) => document.elementFromPoint(px!, py!)?.closest('button') === el, [x, y]);
      await page.mouse.click(x, y);
      return hit;
    };
    expect(await clickCentre(tray.locator('[data-notice-id="n5"]').getByRole('button', { name: 'Mở 5' }))).toBe(true);
    await expect.poll(async () => (await calls(app, 'plugin:opener|open_url')).length).toBe(1);
    await app.screenshot('channel-tray-scrolled-dark-vi.png');
    for (let left = 7; left > 0; left--) {
      const last = tray.locator('[data-notice-id]').last();
      expect(await clickCentre(last.getByRole('button', { name: 'Bỏ qua' }))).toBe(true);
      await expect.poll(() => tray.locator('[data-notice-id]').count()).toBe(left - 1);
    }
    await tray.getByText('Chưa có thông báo nào').waitFor();
    await finish(app);
  });

  it('shows "99+" and only the update row when there are no notices', async () => {
    const many = Array.from({ length: 120 }, (_, i) => notice(`n${i}`, { publishedAt: ago(600 + i) }));
    const app = await openApp(web.browser, web.origin, { disk: { http: channel({ manifest_version: 1, notifications: many }) } });
    const bell = app.page.getByRole('button', { name: 'Thông báo' });
    await expect.poll(() => badgeOf(bell).textContent(), { timeout: 20_000 }).toBe('99+');
    await bell.click();
    expect(await app.page.getByTestId('tray-count').textContent()).toBe('99+');
    await finish(app);

    const empty = await openApp(web.browser, web.origin, {
      disk: { http: channel({ manifest_version: 1 }), updates: [{ rid: 4, version: '1.2.0' }] },
    });
    await empty.page.getByRole('dialog', { name: 'Đã có bản cập nhật mới' }).getByRole('button', { name: 'Để sau' }).click({ timeout: 30_000 });
    await empty.page.getByRole('button', { name: 'Thông báo' }).click();
    const tray = empty.page.getByRole('dialog', { name: 'Thông báo' });
    await tray.waitFor();
    expect(await tray.getByTestId('update-tray-row').count()).toBe(1);
    expect(await tray.textContent()).not.toContain('Chưa có thông báo nào');
    expect(await tray.getByRole('button', { name: 'Đánh dấu đã đọc tất cả' }).count()).toBe(0);
    await finish(empty);
  });
});

describe('forced update and the update dialog', () => {
  it('blocks until an update is offered, then downloads with progress and installs', async () => {
    const app = await openApp(web.browser, web.origin, {
      theme: 'dark',
      disk: {
        http: channel({
          manifest_version: 7,
          update_policy: { korvel: { min_version: '1.2.0', message_vi: 'Bản 1.1.x không còn đọc được\nmáy chủ thông báo mới.' } },
        }),
        updates: [null, null, { rid: 11, version: '1.2.0' }],
        hold: ['plugin:updater|download'],
      },
    });
    const { page } = app;
    const force = page.getByRole('dialog', { name: 'Cần cập nhật bản mới' });
    await force.waitFor({ timeout: 20_000 });
    const text = await force.innerText();
    expect(text).toContain('Phiên bản đang dùng: 1.1.6\nYêu cầu tối thiểu: 1.2.0');
    expect(text).toContain('Vui lòng cập nhật để tiếp tục sử dụng Korvel.');
    expect(text).toContain('Bản 1.1.x không còn đọc được\nmáy chủ thông báo mới.');
    await page.keyboard.press('Escape');
    expect(await force.isVisible()).toBe(true);
    await app.screenshot('channel-force-update-vi-dark.png');

    // The start-up check finds nothing; so does the user's: the dialog stays.
    await waitForCheck(app, 1);
    await force.getByRole('button', { name: 'Kiểm tra cập nhật' }).click();
    await waitForCheck(app, 2);
    await force.getByRole('button', { name: 'Kiểm tra cập nhật' }).waitFor();
    expect(await force.isVisible()).toBe(true);

    // Now the server offers one: the update dialog takes over, without "Để sau".
    await force.getByRole('button', { name: 'Kiểm tra cập nhật' }).click();
    const modal = page.getByRole('dialog', { name: 'Đã có bản cập nhật mới' });
    await modal.waitFor();
    await force.waitFor({ state: 'detached' });
    expect(await modal.getByRole('button', { name: 'Để sau' }).count()).toBe(0);
    await page.keyboard.press('Escape');
    expect(await modal.isVisible()).toBe(true);

    await modal.getByRole('button', { name: 'Tải về' }).click();
    const downloading = page.getByRole('dialog', { name: 'Đang tải bản cập nhật' });
    await downloading.waitFor();
    expect(await downloading.textContent()).toContain('Đang tải 1.2.0... 0%');
    await app.emit('korvel://updater-download', { rid: 11, event: 'Started', data: { contentLength: 4000 } });
    await app.emit('korvel://updater-download', { rid: 11, event: 'Progress', data: { chunkLength: 1000 } });
    await app.emit('korvel://updater-download', { rid: 11, event: 'Progress', data: { chunkLength: 1500 } });
    await expect.poll(() => downloading.textContent()).toContain('Đang tải 1.2.0... 63%');
    expect(await downloading.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('63');
    const bell = page.getByRole('button', { name: 'Thông báo' });
    expect(await bell.getByTestId('bell-download-dot').getAttribute('aria-label')).toBe('Đang tải bản cập nhật... 63%');
    await app.screenshot('channel-update-progress-vi-dark.png');

    await app.release('plugin:updater|download');
    const ready = page.getByRole('dialog', { name: 'Đã tải xong bản cập nhật' });
    await ready.waitFor();
    await ready.getByRole('button', { name: 'Khởi động lại' }).click();
    await expect.poll(async () => (await calls(app, 'plugin:updater|install')).map((c) => c.args)).toEqual([{ rid: 11 }]);
    await finish(app);
  });

  it('holds the keyboard while it blocks, and so does the forced update dialog after it', async () => {
    const app = await openApp(web.browser, web.origin, {
      theme: 'dark',
      disk: {
        http: channel({ manifest_version: 7, update_policy: { korvel: { min_version: '1.2.0' } } }),
        updates: [null, { rid: 11, version: '1.2.0' }],
      },
    });
    const { page } = app;
    const force = page.getByRole('dialog', { name: 'Cần cập nhật bản mới' });
    await force.waitFor({ timeout: 20_000 });
    await waitForCheck(app, 1);
    const focus = () =>
      page.evaluate(() => {
        const e = document.activeElement as HTMLElement;
        return `${e.closest('[role="dialog"]')?.getAttribute('aria-labelledby') ?? 'page'}: ${e.textContent?.trim() ?? ''}`;
      });
    const look = () => page.evaluate(() => [document.documentElement.className, document.documentElement.lang]);
    const before = await look();
    await expect.poll(focus).toBe('force-update-title: Thoát ứng dụng');
    const seen: string[] = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      seen.push(await focus());
    }
    const [quit, check] = ['force-update-title: Thoát ứng dụng', 'force-update-title: Kiểm tra cập nhật'];
    expect(seen).toEqual([check, quit, check, quit, check, quit]);
    // A press beside the panel leaves the keys with the dialog: the focus comes back to where it
    // was (a frame after the press took it behind); Space on its quit button does not switch the
    // language behind it.
    await page.mouse.click(8, 400);
    await expect.poll(focus).toBe(quit);
    await page.keyboard.press('Tab');
    expect(await focus()).toBe(check);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Space');
    expect(await look()).toEqual(before);
    expect(await calls(app, 'plugin:dialog|open')).toEqual([]);
    // Ctrl+O still opens the add-files dialog, as it does anywhere.
    await page.keyboard.press('Control+o');
    await expect.poll(async () => (await calls(app, 'plugin:dialog|open')).length).toBe(1);

    // Enter on the check finds the offer: the forced update dialog, its one button held.
    await page.keyboard.press('Tab');
    expect(await focus()).toBe(check);
    await page.keyboard.press('Enter');
    const modal = page.getByRole('dialog', { name: 'Đã có bản cập nhật mới' });
    await modal.waitFor();
    await expect.poll(focus).toBe('update-modal-title: Tải về');
    for (const key of ['Tab', 'Shift+Tab', 'Tab']) {
      await page.keyboard.press(key);
      expect(await focus()).toBe('update-modal-title: Tải về');
    }
    await finish(app);
  });

  it('quits through the shell', async () => {
    const app = await openApp(web.browser, web.origin, {
      locale: 'en-US',
      theme: 'light',
      disk: { http: channel({ manifest_version: 2, update_policy: { korvel: { min_version: '2.0.0' } } }) },
    });
    const force = app.page.getByRole('dialog', { name: 'Update required' });
    await force.waitFor({ timeout: 20_000 });
    expect(await force.innerText()).toContain('Current version: 1.1.6\nMinimum required: 2.0.0');
    await app.screenshot('channel-force-update-en-light.png');
    await force.getByRole('button', { name: 'Quit' }).click();
    await expect.poll(async () => (await calls(app, 'plugin:window|close')).length).toBe(1);
    await finish(app);
  });

  it('stays Vietnamese in English, shows the error with its text, and an unknown length without a percent', async () => {
    const app = await openApp(web.browser, web.origin, {
      locale: 'en-US',
      theme: 'light',
      disk: { updates: ['update server answered 503', { rid: 5, version: '1.3.0' }], hold: ['plugin:updater|download'] },
    });
    const { page } = app;
    const failed = page.getByRole('dialog', { name: 'Cập nhật gặp lỗi' });
    await failed.waitFor({ timeout: 30_000 });
    expect(await failed.innerText()).toContain('Không kiểm tra/tải được bản cập nhật. Thử lại sau.\n\nupdate server answered 503');
    await app.screenshot('channel-update-error-en-light.png');
    await failed.getByRole('button', { name: 'Thử lại' }).click();
    const modal = page.getByRole('dialog', { name: 'Đã có bản cập nhật mới' });
    await modal.waitFor();
    expect(await modal.textContent()).toContain('Phiên bản mới 1.3.0 đã sẵn sàng. Tải về để cập nhật.');
    await modal.getByRole('button', { name: 'Tải về' }).click();
    await app.emit('korvel://updater-download', { rid: 5, event: 'Started', data: {} });
    await app.emit('korvel://updater-download', { rid: 5, event: 'Progress', data: { chunkLength: 100 } });
    const downloading = page.getByRole('dialog', { name: 'Đang tải bản cập nhật' });
    await expect.poll(() => downloading.textContent()).toContain('Đang tải 1.3.0...');
    expect(await downloading.textContent()).not.toContain('%');
    expect(await downloading.getByRole('progressbar').getAttribute('aria-valuenow')).toBeNull();
    await app.release('plugin:updater|download');
    await page.getByRole('dialog', { name: 'Đã tải xong bản cập nhật' }).getByRole('button', { name: 'Để sau' }).click();
    await page.getByRole('button', { name: 'Notifications' }).click();
    const row = page.getByTestId('update-tray-row');
    await row.waitFor();
    expect(await row.textContent()).toContain('Update 1.3.0');
    expect(await row.getByRole('button', { name: 'Install' }).count()).toBe(1);
    await app.screenshot('channel-tray-update-ready-en-light.png');
    await finish(app);
  });
});
