import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { launchChromium, serveDist } from './harness';
import { openApp } from './fakeNative';

let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;
beforeAll(async () => { server = await serveDist(); browser = await launchChromium(); });
afterAll(async () => { await browser?.close(); await server?.close(); });

const folder = Array.from({ length: 8 }, (_, i) => `/home/user/Videos/Trip/clip-${String(i + 1).padStart(2, '0')}.mp4`);
it('peek', async () => {
  for (const theme of ['dark', 'light'] as const) {
    const app = await openApp(browser, server.origin, {
      theme, locale: theme === 'dark' ? 'vi-VN' : 'en-US',
      disk: { folders: { '/home/user/Videos/Trip': folder }, dialog: ['/home/user/Videos/Trip'],
        tags: { [folder[0]!]: { title: 'Đà Lạt day one', rating: 4, year: '2026' } },
        readErrors: { [folder[2]!]: 'Lỗi đọc file: Permission denied (os error 13)' } },
    });
    await app.screenshot(`peek-landing-${theme}.png`);
    await app.page.getByRole('button', { name: theme === 'dark' ? 'Thêm thư mục' : 'Add folder' }).first().click();
    await app.page.waitForTimeout(500);
    await app.screenshot(`peek-list-${theme}.png`);
    console.log(app.problems);
    await app.close();
  }
});
