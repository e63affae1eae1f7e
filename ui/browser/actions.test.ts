import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openApp, type AppPage, type FakeDisk } from './fakeNative';
import { useBrowser } from './harness';

const web = useBrowser();

const FOLDER = '/home/an/Videos/Hội An';
const clips = ['vlog 12.mp4', 'vlog 3.mp4', 'intro.mov'].map((name) => `${FOLDER}/${name}`);
const disk = (extra: FakeDisk = {}): FakeDisk => ({
  folders: { [FOLDER]: clips },
  tags: { [clips[0]!]: { title: 'old', subtitle: 'keep me' } },
  ...extra,
});

const STORAGE_KEY = 'korvel-action-groups-v1';

async function openWithFiles(options: Parameters<typeof openApp>[2] & { groups?: unknown[] } = {}) {
  const { groups, ...rest } = options;
  const app = await openApp(web.browser, web.origin, { locale: 'en-US', disk: disk(), ...rest });
  if (groups) {
    await app.page.evaluate(([key, value]) => localStorage.setItem(key, value), [STORAGE_KEY, JSON.stringify({ state: { groups }, version: 0 })] as const);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.locator('#splash').waitFor({ state: 'detached' });
  }
  const en = (options.locale ?? 'en-US') === 'en-US';
  await app.answerDialog(FOLDER);
  await app.page.getByRole('button', { name: en ? 'Add folder' : 'Thêm thư mục' }).click();
  await app.page.getByRole('grid').waitFor();
  return app;
}

async function openDialog(page: Page, name = 'Actions') {
  await page.getByRole('banner').getByRole('button', { name }).click();
  const dialog = page.getByRole('dialog', { name });
  await dialog.waitFor();
  return dialog;
}

const options = (dialog: Locator) => dialog.getByRole('listbox', { name: 'List' }).getByRole('option');
const names = async (dialog: Locator) => (await options(dialog).allInnerTexts()).map((t) => t.split('\n')[0]!.trim());
const card = (dialog: Locator, index: number) => dialog.locator(`[data-step="${index}"]`);
const summaries = async (dialog: Locator) =>
  dialog.locator('[data-step] [data-summary]').allInnerTexts();
const stored = (page: Page) =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null') as { state: { groups: { name: string; actions: unknown[] }[] } }, STORAGE_KEY);

async function addStep(dialog: Locator, label: string) {
  await dialog.getByRole('button', { name: 'Add step' }).click();
  await dialog.page().getByRole('menuitem', { name: label }).click();
}

async function pickField(scope: Locator, label: string, field: string) {
  // The picker is named by the chosen field and its label.
  await scope.getByRole('button', { name: new RegExp(`${label}$`) }).click();
  await scope.page().getByRole('option', { name: new RegExp(`${field}$`) }).click();
}

/** The element's box once two readings a frame apart agree. */
async function steadyBox(locator: Locator) {
  let last = JSON.stringify(await locator.boundingBox());
  for (;;) {
    await locator.page().evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const box = await locator.boundingBox();
    if (box && JSON.stringify(box) === last) return box;
    last = JSON.stringify(box);
  }
}

const finish = async (app: AppPage) => {
  expect(app.problems).toEqual([]);
  await app.close();
};

// Each test drives many steps of the page; a loaded machine gets the time it needs.
describe('the actions dialog', { timeout: 180_000 }, () => {
  it('is opened from the header only while files are listed, and builds each kind of step', async () => {
    const app = await openApp(web.browser, web.origin, { locale: 'en-US', disk: disk() });
    expect(await app.page.getByRole('banner').getByRole('button', { name: 'Actions' }).count()).toBe(0);
    await app.close();

    const files = await openWithFiles();
    const { page } = files;
    const dialog = await openDialog(page);
    expect(await dialog.innerText()).toMatch(/No actions yet\.\s+Create the first one ↓/);
    expect(await dialog.innerText()).toContain('Pick an action on the left or create a new one to start.');
    await dialog.getByRole('button', { name: 'New action' }).click();
    expect(await names(dialog)).toEqual(['New action']);
    expect(await dialog.innerText()).toContain('No steps yet. Add the first one ↓');
    const run = dialog.getByRole('button', { name: 'Run on 3 files' });
    expect(await run.isDisabled()).toBe(true); // no step yet

    // Set: a token chosen from the menu lands at the caret.
    await addStep(dialog, 'Set value');
    await card(dialog, 0).locator('button[aria-expanded]').click();
    const value = card(dialog, 0).getByRole('textbox', { name: 'Value or %token%' });
    await value.fill('Ep - final');
    await value.evaluate((el: HTMLInputElement) => el.setSelectionRange(3, 3));
    await card(dialog, 0).getByRole('button', { name: 'Insert token' }).click();
    const menu = page.getByRole('menu', { name: 'Available tokens' });
    await menu.getByRole('menuitem').first().waitFor();
    expect((await menu.getByRole('menuitem').allInnerTexts()).map((t) => t.split('\n')[0])).toEqual([
      '%filename%', '%ext%', '%title%', '%year%', '%track%', '%date:iso%', '%date:yyyy%', '%date:yyyymmdd%', '%counter:001%',
    ]);
    await menu.getByRole('menuitem', { name: '%counter:001%' }).click();
    await expect.poll(() => value.inputValue()).toBe('Ep %counter:001%- final');
    await expect.poll(() => value.evaluate((el: HTMLInputElement) => [document.activeElement === el, el.selectionStart])).toEqual([true, 16]);
    await pickField(card(dialog, 0), 'Field', 'Comments');

    // Replace: a pattern that does not compile shows the engine's error while it is typed.
    await addStep(dialog, 'Replace');
    await card(dialog, 1).locator('button[aria-expanded]').click();
    const search = card(dialog, 1).getByRole('textbox', { name: 'Find' });
    expect(await search.getAttribute('placeholder')).toBe('vlog');
    await card(dialog, 1).getByText('Use regular expression').click();
    expect(await search.getAttribute('placeholder')).toBe('^vlog\\s+');
    await search.fill('(\\d+');
    await expect.poll(() => card(dialog, 1).innerText()).toMatch(/Invalid regular expression: .*\(\\d\+/);
    await search.fill('(\\d+)');
    await card(dialog, 1).getByRole('textbox', { name: 'Replace with' }).fill('#$1');
    await expect.poll(() => card(dialog, 1).innerText()).not.toMatch(/Invalid regular expression/);

    // Case, copy (with the same-field warning) and pad.
    await addStep(dialog, 'Change case');
    await card(dialog, 2).locator('button[aria-expanded]').click();
    await card(dialog, 2).getByRole('tab', { name: 'UPPERCASE' }).click();
    await addStep(dialog, 'Copy field');
    await card(dialog, 3).locator('button[aria-expanded]').click();
    await pickField(card(dialog, 3), 'To', 'Title');
    expect(await card(dialog, 3).innerText()).toContain('Source and destination are identical — this step has no effect.');
    await pickField(card(dialog, 3), 'To', 'Genre');
    expect(await card(dialog, 3).innerText()).not.toContain('identical');
    await card(dialog, 3).getByText('Only overwrite when destination is empty').click();
    await addStep(dialog, 'Trim / pad');
    await card(dialog, 4).locator('button[aria-expanded]').click();
    await card(dialog, 4).getByRole('tab', { name: 'Pad left' }).click();
    const length = card(dialog, 4).getByRole('textbox', { name: 'Target length' });
    await length.fill('4');
    await length.blur();
    const padChar = card(dialog, 4).getByRole('textbox', { name: 'Pad char' });
    await padChar.fill('');
    expect(await padChar.inputValue()).toBe('0');
    await padChar.fill('0_');
    expect(await padChar.inputValue()).toBe('_');

    expect(await summaries(dialog)).toEqual([
      'Comments = Ep %counter:001%- final',
      'Title: "(\\d+)" → "#$1"',
      'Title → UPPER',
      'Title → Genre (only if dest empty)',
      'Pad left "Title" → 4 chars (_)',
    ]);
    expect(await dialog.getByText('5 steps').count()).toBe(1);
    expect((await stored(page)).state.groups[0]!.actions).toEqual([
      { type: 'set', field: 'comments', value: 'Ep %counter:001%- final' },
      { type: 'replace', field: 'title', search: '(\\d+)', replacement: '#$1', useRegex: true, caseSensitive: false },
      { type: 'case', field: 'title', mode: 'upper' },
      { type: 'copy', from: 'title', to: 'genre', onlyIfEmpty: true },
      { type: 'trim_pad', field: 'title', mode: 'pad_left', length: 4, padChar: '_' },
    ]);

    // A step's delete button removes it at once.
    await card(dialog, 4).getByRole('button', { name: 'Delete step' }).click();
    expect(await summaries(dialog)).toHaveLength(4);
    await finish(files);
  });

  it('reorders steps by a pointer drag and by the keyboard', async () => {
    const steps = ['A', 'B', 'C'].map((value) => ({ type: 'set', field: 'title', value }));
    const app = await openWithFiles({ groups: [{ id: 'g1', name: 'Order', actions: steps }] });
    const { page } = app;
    const dialog = await openDialog(page);
    expect(await summaries(dialog)).toEqual(['Title = A', 'Title = B', 'Title = C']);

    // The third step dragged above the first.
    const handle = (i: number) => card(dialog, i).getByRole('button', { name: 'Drag to reorder' });
    // The dialog zooms in as it opens: measure once nothing moves any more.
    const from = await steadyBox(handle(2));
    const to = await steadyBox(card(dialog, 0));
    const x = from.x + from.width / 2;
    const y = from.y + from.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 10, { steps: 3 });
    // The drag has started when the card is shown faded.
    await expect.poll(() => card(dialog, 2).evaluate((el) => el.style.opacity)).toBe('0.5');
    await page.mouse.move(x, to.y + 4, { steps: 10 });
    // The first card makes room before the step is let go.
    await expect.poll(() => card(dialog, 0).evaluate((el) => el.style.transform)).not.toBe('');
    await page.mouse.up();
    await expect.poll(() => summaries(dialog)).toEqual(['Title = C', 'Title = A', 'Title = B']);
    expect(await dialog.locator('[data-step] .tabular-nums').allInnerTexts()).toEqual(['1', '2', '3']);

    // Space picks the first step up, an arrow moves it one place down, Space drops it.
    await handle(0).focus();
    await page.keyboard.press('Space');
    await expect.poll(() => card(dialog, 0).evaluate((el) => el.style.opacity)).toBe('0.5');
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => card(dialog, 1).evaluate((el) => el.style.transform)).not.toBe('');
    await page.keyboard.press('Space');
    await expect.poll(() => summaries(dialog)).toEqual(['Title = A', 'Title = C', 'Title = B']);
    expect((await stored(page)).state.groups[0]!.actions).toEqual([steps[0], steps[2], steps[1]]);
    await finish(app);
  });

  it('duplicates, arms delete for one group, deletes a selection, renames by the name rule', async () => {
    const app = await openWithFiles({
      groups: [
        { id: 'g1', name: 'Tidy', actions: [{ type: 'case', field: 'title', mode: 'title' }] },
        { id: 'g2', name: 'Other', actions: [] },
      ],
    });
    const { page } = app;
    const dialog = await openDialog(page);
    // The first stored group is current.
    expect(await dialog.getByRole('textbox', { name: 'Action name' }).inputValue()).toBe('Tidy');

    await dialog.getByRole('button', { name: 'Duplicate' }).click();
    await dialog.getByRole('option', { name: /^Tidy\b/ }).first().click();
    await dialog.getByRole('button', { name: 'Duplicate' }).click();
    expect(await names(dialog)).toEqual(['Tidy', 'Other', 'Tidy (copy)', 'Tidy (copy) 2']);
    expect(await dialog.getByRole('textbox', { name: 'Action name' }).inputValue()).toBe('Tidy (copy) 2');

    // Renaming onto a taken name fails with a toast and restores the name; Escape restores too.
    const name = dialog.getByRole('textbox', { name: 'Action name' });
    await name.fill(' other ');
    await name.press('Enter');
    await page.getByText('Name already exists').waitFor();
    expect(await name.inputValue()).toBe('Tidy (copy) 2');
    await name.fill('Something');
    await name.press('Escape');
    expect(await name.inputValue()).toBe('Tidy (copy) 2');
    expect(await dialog.isVisible()).toBe(true);
    await name.fill('  Title case  ');
    await name.blur();
    await expect.poll(() => names(dialog)).toEqual(['Tidy', 'Other', 'Tidy (copy)', 'Title case']);

    // The first click arms, the arm lapses, and a click while armed deletes.
    const del = dialog.getByRole('button', { name: 'Delete', exact: true });
    await del.click();
    const confirm = dialog.getByRole('button', { name: 'Confirm delete' });
    await confirm.waitFor();
    await del.waitFor({ timeout: 10_000 });
    await del.click();
    await confirm.click();
    expect(await names(dialog)).toEqual(['Tidy', 'Other', 'Tidy (copy)']);
    expect(await name.inputValue()).toBe('Tidy'); // the first remaining group

    // Ctrl+A selects every group, Escape clears, a two-row selection deletes at once.
    await options(dialog).first().focus();
    await page.keyboard.press('Control+a');
    expect(await dialog.innerText()).toContain('3 SELECTED');
    expect(await dialog.getByRole('button', { name: 'Delete (3)' }).count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(await dialog.isVisible()).toBe(true);
    expect(await dialog.innerText()).toContain('LIST');
    await options(dialog).nth(1).click();
    await options(dialog).nth(2).click({ modifiers: ['Control'] });
    const bulk = dialog.getByRole('button', { name: 'Delete (2)' });
    await bulk.waitFor();
    await app.screenshot('actions-bulk-selection-dark-en.png');
    await bulk.click();
    await page.getByText('Deleted 2 action groups').waitFor();
    expect(await names(dialog)).toEqual(['Tidy']);
    // Delete in the list removes the selection as well.
    await options(dialog).first().click();
    await page.keyboard.press('Delete');
    await expect.poll(() => dialog.innerText()).toContain('No actions yet.');
    expect((await stored(page)).state.groups).toEqual([]);
    await finish(app);
  });

  it('runs the current group over the ticked files and shows what was written', async () => {
    const steps = [
      { type: 'set', field: 'title', value: '%filename% - %counter:01%' },
      { type: 'replace', field: 'title', search: 'vlog', replacement: 'Vlog', useRegex: false, caseSensitive: false },
      { type: 'copy', from: 'title', to: 'subtitle', onlyIfEmpty: true },
    ];
    const app = await openWithFiles({
      groups: [{ id: 'g1', name: 'Number', actions: steps }],
      disk: disk({ writeStatus: { [clips[1]!]: 'Fallback' } }),
    });
    const { page } = app;
    // intro.mov (listed first: the list sorts by path) is left unticked.
    await page.locator('label', { has: page.getByRole('checkbox', { name: 'Tick to apply to intro.mov' }) }).click();
    const dialog = await openDialog(page);
    await dialog.getByRole('button', { name: 'Run on 2 files' }).click();
    await page.getByText('1 succeeded, 1 fallback (sidecar)').waitFor();
    expect(await page.getByText('Ran action "Number"').count()).toBe(1);
    const calls = await app.calls();
    const writes = calls.filter((c) => c.cmd === 'korvel_write_metadata');
    expect(writes.map((c) => c.args)).toEqual([
      {
        edits: [
          { path: clips[0], set: { title: 'Vlog 12 - 01' }, clear: [] },
          { path: clips[1], set: { title: 'Vlog 3 - 02', subtitle: 'Vlog 3 - 02' }, clear: [] },
        ],
        keepBackup: false,
      },
    ]);
    const reads = calls.filter((c) => c.cmd === 'korvel_read_metadata');
    expect(reads.at(-1)!.args).toEqual({ paths: [clips[0], clips[1]] });
    await app.screenshot('actions-after-run-dark-en.png');
    await finish(app);
  });

  it.each([
    { theme: 'dark', locale: 'vi-VN' },
    { theme: 'light', locale: 'vi-VN' },
    { theme: 'dark', locale: 'en-US' },
    { theme: 'light', locale: 'en-US' },
  ] as const)('reads well in $theme, $locale', async ({ theme, locale }) => {
    const app = await openWithFiles({
      theme,
      locale,
      groups: [
        {
          id: 'g1',
          name: 'Đặt tiêu đề từ tên tệp',
          actions: [
            { type: 'set', field: 'title', value: '%filename% - %counter:01%' },
            { type: 'replace', field: 'title', search: '(\\d+', replacement: '', useRegex: true, caseSensitive: false },
            { type: 'trim_pad', field: 'initial_key', mode: 'pad_left', length: 2, padChar: '0' },
          ],
        },
        { id: 'g2', name: 'Dọn dẹp', actions: [] },
      ],
    });
    const { page } = app;
    const vi = locale === 'vi-VN';
    const dialog = await openDialog(page, vi ? 'Tác vụ' : 'Actions');
    await dialog.locator('[data-step="1"] button[aria-expanded]').click();
    await dialog.locator('[data-step="2"] button[aria-expanded]').click();
    const text = await dialog.innerText();
    for (const expected of vi
      ? ['Các bước thực hiện', 'Chạy trên 3 tệp', 'Sử dụng biểu thức chính quy', 'Độ dài đích', 'Chèn trái']
      : ['Steps', 'Run on 3 files', 'Use regular expression', 'Target length', 'Pad left'])
      expect(text).toContain(expected);
    expect(text).not.toMatch(/\b(?:actions|editors|token)\.[a-z]|\{[a-z]+\}/);
    await app.screenshot(`actions-dialog-${theme}-${locale}.png`);

    // The token menu: inside the window, its texts readable (the screenshot's check covers it).
    await dialog.locator('[data-step="0"] button[aria-expanded]').click();
    await card(dialog, 0).getByRole('button', { name: vi ? 'Chèn token' : 'Insert token' }).click();
    const menu = page.getByRole('menu', { name: vi ? 'Token có sẵn' : 'Available tokens' });
    await menu.getByRole('menuitem').first().waitFor();
    const popover = await steadyBox(menu.locator('xpath=ancestor::*[@data-slot="dropdown-popover"]'));
    expect(popover.y).toBeGreaterThanOrEqual(0);
    expect(popover.y + popover.height).toBeLessThanOrEqual(860);
    await app.screenshot(`actions-token-menu-${theme}-${locale}.png`);
    await finish(app);
  });

  it('opens with the focus drawn on its first control, and no tooltip takes a Tab stop', async () => {
    const app = await openWithFiles({ groups: [{ id: 'g1', name: 'Tên', actions: [{ type: 'set', field: 'title', value: 'x' }] }] });
    const { page } = app;
    await openDialog(page);
    const focused = () =>
      page.evaluate(() => {
        const e = document.activeElement as HTMLElement | null;
        return { role: e?.getAttribute('role'), text: e?.textContent, inDialog: !!e?.closest('[role="dialog"]'), ring: e?.dataset.focusVisible === 'true' };
      });
    // The list is the dialog's first control: it is entered at the current group.
    await expect.poll(focused).toEqual({ role: 'option', text: 'Tên1', inDialog: true, ring: true });
    expect(await page.locator('[data-slot="tooltip-trigger"][tabindex]:not([tabindex="-1"])').count()).toBe(0);
    await finish(app);
  });

  it('keeps every key typed fast when a click follows at once', async () => {
    const app = await openWithFiles({ groups: [{ id: 'g1', name: 'Old', actions: [{ type: 'set', field: 'title', value: '' }] }] });
    const { page } = app;
    const dialog = await openDialog(page);
    const name = dialog.getByRole('textbox', { name: 'Action name' });
    await name.click();
    await name.press('Control+a');
    await page.keyboard.type('Family trip to Hội An', { delay: 0 });
    // The click lands on the list's heading: the field is left, and its name is committed.
    await dialog.getByText('Steps', { exact: true }).click();
    expect(await names(dialog)).toEqual(['Family trip to Hội An']);
    await card(dialog, 0).locator('button[aria-expanded]').click();
    const value = card(dialog, 0).getByRole('textbox', { name: 'Value or %token%' });
    await value.click();
    await page.keyboard.type('%filename% - Family', { delay: 0 });
    await page.keyboard.press('Enter');
    await dialog.getByRole('button', { name: 'Close' }).last().click();
    expect((await stored(page)).state.groups[0]!.actions).toEqual([{ type: 'set', field: 'title', value: '%filename% - Family' }]);
    await finish(app);
  });
});
