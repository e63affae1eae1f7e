import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openApp } from './fakeNative';
import { useBrowser } from './harness';

const web = useBrowser();

// Plain names, so that any letter of Vietnamese in the English page comes from the interface.
const FOLDER = '/home/an/Videos/trip';
const clips = Array.from({ length: 3 }, (_, i) => `${FOLDER}/clip-${i + 1}.mp4`);

/** Every text a screen reader gets from attributes: labels, role descriptions, descriptions. */
function spokenTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const texts: string[] = [];
    for (const el of document.querySelectorAll('[aria-label], [aria-roledescription], [aria-describedby]')) {
      for (const name of ['aria-label', 'aria-roledescription']) {
        const value = el.getAttribute(name);
        if (value) texts.push(value);
      }
      for (const id of (el.getAttribute('aria-describedby') ?? '').split(/\s+/).filter(Boolean)) {
        const text = document.getElementById(id)?.textContent?.trim();
        if (text) texts.push(text);
      }
    }
    return [...new Set(texts)];
  });
}

const VIETNAMESE = /[ăâđêôơưàáảãạằắẳẵặầấẩẫậèéẻẽẹềếểễệìíỉĩịòóỏõọồốổỗộờớởỡợùúủũụừứửữựỳýỷỹỵ]/i;
// The library defaults that must not reach a Vietnamese page.
const ENGLISH = /\b(close|progress|search|table|select (all|row)|draggable|pick up|picked up|dropped|light|dark)\b/i;

describe('accessible texts', () => {
  it.each(['vi-VN', 'en-US'] as const)('%s: labels and drag texts in the page language, no internal ids', async (locale) => {
    const app = await openApp(web.browser, web.origin, { locale, disk: { folders: { [FOLDER]: clips } } });
    const { page } = app;
    const vi = locale === 'vi-VN';
    await app.answerDialog(FOLDER);
    await page.getByRole('button', { name: vi ? 'Thêm thư mục' : 'Add folder' }).click();
    await page.getByRole('grid', { name: vi ? 'Tệp' : 'Files' }).waitFor();
    await page.getByRole('grid').getByRole('row').nth(1).click();

    const texts = await spokenTexts(page);
    // The theme toggle reads "Sáng" and "Tối" in both languages, and so does no other label.
    expect(texts).toContain('Sáng');
    expect(texts).toContain('Tối');
    const fixed = new Set(['Sáng', 'Tối']);
    expect(texts).toContain(vi ? 'mục kéo được' : 'draggable item');
    expect(texts.some((text) => text.startsWith(vi ? 'Để nhấc một mục' : 'To pick up an item'))).toBe(true);
    expect(texts.filter((text) => /\b(prop|act):/.test(text))).toEqual([]);
    expect(texts.filter((text) => !fixed.has(text) && (vi ? ENGLISH.test(text) : VIETNAMESE.test(text)))).toEqual([]);

    // A drag by keyboard announces the property by its label, not by its id.
    const handle = page.locator('[aria-roledescription]').first();
    await handle.focus();
    await page.keyboard.press('Space');
    const live = page.locator('[aria-live]').filter({ hasText: vi ? 'Đã nhấc' : 'Picked up' });
    await live.waitFor({ state: 'attached' });
    const said = await live.innerText();
    expect(said).not.toMatch(/prop:|draggable item/);
    await page.keyboard.press('Escape');
    await app.close();
  });
});
