// The groups pane in a real browser: pointer drags into groups, group onto group, the run and
// the presets popover, with the native side faked at its boundary.
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openApp, type AppPage } from './fakeNative';
import { useBrowser } from './harness';

const web = useBrowser();

const DIR = '/home/an/Videos/Trip';
const clips = ['a', 'b', 'c'].map((n) => `${DIR}/${n}.mp4`);

/** Answers the write command with one "Ok" per edit, as the native side would. */
async function answerWrites(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __KORVEL_IPC__: { invoke: (cmd: string, args: string) => Promise<string> } };
    const invoke = w.__KORVEL_IPC__.invoke.bind(w.__KORVEL_IPC__);
    w.__KORVEL_IPC__.invoke = async (cmd, argsJson) => {
      const answer = await invoke(cmd, argsJson);
      if (cmd !== 'korvel_write_metadata') return answer;
      const edits = (JSON.parse(argsJson) as { edits: { path: string }[] }).edits;
      return JSON.stringify({
        ok: edits.map((e) => ({
          path: e.path,
          final_path: e.path,
          status: 'Ok',
          fallback_level: 'None',
          normalized: false,
          normalize_duration_ms: null,
          sidecar_path: null,
          backup_path: null,
          error: null,
        })),
      });
    };
  });
}

async function openTrip(options: { locale?: 'vi-VN' | 'en-US'; theme?: 'light' | 'dark' } = {}) {
  const app = await openApp(web.browser, web.origin, {
    ...options,
    disk: { folders: { [DIR]: clips }, tags: { [clips[0]!]: { title: 'Clip A' } } },
  });
  await app.answerDialog(DIR);
  const vi = (options.locale ?? 'vi-VN') === 'vi-VN';
  await app.page.getByRole('button', { name: vi ? 'Thêm thư mục' : 'Add folder' }).click();
  await app.page.getByRole('grid', { name: vi ? 'Tệp' : 'Files' }).waitFor();
  await answerWrites(app.page);
  return app;
}

const pane = (page: Page) => page.locator('section[aria-label="Nhóm"], section[aria-label="Groups"]');
const row = (page: Page, field: string) => page.locator(`[data-field="${field}"]`);
const card = (page: Page, name: string) => pane(page).getByRole('group', { name, exact: true });
const newGroupButton = (page: Page) => pane(page).getByRole('button', { name: /Tạo nhóm mới|Create new group/ });
const cardNames = (page: Page) => pane(page).locator('[data-group-id]').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
const chips = (card: Locator) => card.locator('span.group\\/chip').allInnerTexts();

/** The element's box once it has stopped moving (rows shift when a neighbour joins a group). */
async function settledBox(page: Page, target: Locator) {
  await target.waitFor();
  let box = await target.boundingBox();
  for (;;) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const next = await target.boundingBox();
    if (box && next && next.x === box.x && next.y === box.y && next.width === box.width && next.height === box.height) return next;
    box = next;
  }
}

/** Presses on the source, moves to the target in steps, and lets go; `during` runs over the target. */
async function drag(page: Page, source: Locator, target: Locator, during?: () => Promise<void>) {
  const from = await settledBox(page, source);
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 8, from.y + from.height / 2 + 4, { steps: 3 });
  // The drag has started once its preview follows the pointer.
  await page.getByTestId('drag-preview').waitFor();
  const to = await settledBox(page, target);
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
  // Let go only once the target shows the drag is over it, as a user would.
  await expect.poll(() => target.evaluate((el) => el.closest('[data-drop]') !== null)).toBe(true);
  await during?.();
  await page.mouse.up();
  await page.getByTestId('drag-preview').waitFor({ state: 'detached' });
}

const toastText = (page: Page, text: string) => page.getByText(text, { exact: true }).first();

const finish = async (app: AppPage) => {
  expect(app.problems).toEqual([]);
  await app.close();
};

describe('drags into groups', () => {
  it('a property onto the new-group target, then a property of another type onto its card', async () => {
    const app = await openTrip();
    const { page } = app;
    await drag(page, row(page, 'title'), newGroupButton(page), async () => {
      expect(await page.getByTestId('drag-preview').innerText()).toBe('Title');
      expect(await pane(page).locator('[data-drop="over"]').count()).toBe(1);
    });
    await toastText(page, 'Đã tạo nhóm mới với "Title"').waitFor();
    expect(await cardNames(page)).toEqual(['Nhóm mới']);
    expect(await chips(card(page, 'Nhóm mới'))).toEqual(['Title']);
    expect(await row(page, 'title').count()).toBe(0);
    expect(await card(page, 'Nhóm mới').getAttribute('data-active')).toBe('true');
    // Only the one listed file with a title is not alone in the form: no value is taken over.
    expect(await card(page, 'Nhóm mới').getByRole('textbox').inputValue()).toBe('');

    await drag(page, row(page, 'rating'), card(page, 'Nhóm mới'), async () => {
      expect(await card(page, 'Nhóm mới').getAttribute('data-drop')).toBe('mismatch');
      await app.screenshot('groups-drag-mismatch-dark-vi.png');
    });
    await toastText(page, 'Kiểu dữ liệu không khớp với nhóm này').waitFor();
    expect(await chips(card(page, 'Nhóm mới'))).toEqual(['Title']);

    await drag(page, row(page, 'comments'), card(page, 'Nhóm mới'));
    expect(await chips(card(page, 'Nhóm mới'))).toEqual(['Title', 'Comments']);
    await finish(app);
  });

  it('a multi-selection of three text rows makes one group; a mixed selection drags one row', async () => {
    const app = await openTrip({ locale: 'en-US', theme: 'light' });
    const { page } = app;
    await row(page, 'title').click();
    await row(page, 'subtitle').click({ modifiers: ['Control'] });
    await row(page, 'rating').click({ modifiers: ['Control'] });
    await row(page, 'genre').click({ modifiers: ['Control'] });
    await drag(page, row(page, 'genre'), newGroupButton(page), async () => {
      expect(await page.getByTestId('drag-preview').innerText()).toBe('3 properties');
    });
    await toastText(page, 'Created new group with 3 properties').waitFor();
    expect(await chips(card(page, 'New group'))).toEqual(['Title', 'Subtitle', 'Genre']);
    // Rating stayed behind in the selection, and alone it drags as one row.
    await drag(page, row(page, 'rating'), newGroupButton(page));
    await toastText(page, 'Created new group with "Rating"').waitFor();
    expect(await cardNames(page)).toEqual(['New group', 'New group 2']);
    await finish(app);
  });

  it('a group onto a group merges them; a number group onto a text group is refused', async () => {
    const app = await openTrip();
    const { page } = app;
    for (const [i, field] of ['title', 'comments', 'year'].entries()) {
      await drag(page, row(page, field), newGroupButton(page));
      await expect.poll(() => cardNames(page)).toHaveLength(i + 1);
    }
    expect(await cardNames(page)).toEqual(['Nhóm mới', 'Nhóm mới 2', 'Nhóm mới 3']);
    await card(page, 'Nhóm mới 2').getByRole('textbox').fill('Ghi chú');

    const header = (name: string) => card(page, name).locator('.cursor-grab');
    await drag(page, header('Nhóm mới 3'), card(page, 'Nhóm mới'), async () => {
      expect(await page.getByTestId('drag-preview').innerText()).toBe('Nhóm mới 3');
      expect(await card(page, 'Nhóm mới').getAttribute('data-drop')).toBe('mismatch');
    });
    await toastText(page, 'Kiểu dữ liệu không khớp với nhóm này').waitFor();
    expect(await cardNames(page)).toEqual(['Nhóm mới', 'Nhóm mới 2', 'Nhóm mới 3']);

    await drag(page, header('Nhóm mới 2'), card(page, 'Nhóm mới'));
    expect(await cardNames(page)).toEqual(['Nhóm mới', 'Nhóm mới 3']);
    expect(await chips(card(page, 'Nhóm mới'))).toEqual(['Title', 'Comments']);
    // The target had no value, so it took the source's.
    expect(await card(page, 'Nhóm mới').getByRole('textbox').inputValue()).toBe('Ghi chú');
    expect(await card(page, 'Nhóm mới').getAttribute('data-active')).toBe('true');
    await finish(app);
  });
});

describe('the pane', () => {
  it('selects cards with Shift and Ctrl, deletes them with Delete, and renames in place', async () => {
    const app = await openTrip();
    const { page } = app;
    for (let i = 0; i < 4; i++) await newGroupButton(page).click();
    const names = ['Nhóm mới', 'Nhóm mới 2', 'Nhóm mới 3', 'Nhóm mới 4'];
    expect(await cardNames(page)).toEqual(names);
    const header = pane(page).locator('div.h-11');

    await card(page, names[0]!).click({ position: { x: 5, y: 60 } });
    expect(await card(page, names[0]!).getAttribute('data-active')).toBe('true');
    await card(page, names[2]!).click({ position: { x: 5, y: 60 }, modifiers: ['Shift'] });
    expect(await header.innerText()).toContain('Đã chọn 3');
    await card(page, names[1]!).click({ position: { x: 5, y: 60 }, modifiers: ['Control'] });
    expect(await header.innerText()).toContain('Đã chọn 2');
    await page.keyboard.press('Escape');
    expect(await header.innerText()).toContain('4 nhóm');
    await page.keyboard.press('Control+a');
    expect(await header.innerText()).toContain('Đã chọn 4');
    await card(page, names[3]!).click({ position: { x: 5, y: 60 }, modifiers: ['Control'] });
    await page.keyboard.press('Delete');
    await toastText(page, 'Đã xoá 3 nhóm').waitFor();
    expect(await cardNames(page)).toEqual(['Nhóm mới 4']);

    await newGroupButton(page).click();
    await card(page, 'Nhóm mới').getByRole('button', { name: 'Nhóm mới', exact: true }).click();
    const field = card(page, 'Nhóm mới').getByRole('textbox');
    // Typing keeps its keys: Backspace edits the name, not the selection.
    await field.press('Backspace');
    await field.fill('  nhóm MỚI 4 ');
    await field.press('Enter');
    await toastText(page, 'Tên nhóm đã tồn tại').waitFor();
    expect(await cardNames(page)).toEqual(['Nhóm mới 4', 'Nhóm mới']);
    await card(page, 'Nhóm mới').getByRole('button', { name: 'Nhóm mới', exact: true }).click();
    await card(page, 'Nhóm mới').getByRole('textbox').fill('Tiêu đề');
    await card(page, 'Nhóm mới').getByRole('textbox').press('Escape');
    await card(page, 'Nhóm mới').getByRole('button', { name: 'Nhóm mới', exact: true }).click();
    await card(page, 'Nhóm mới').getByRole('textbox').fill('Tiêu đề');
    await page.getByRole('banner').click();
    expect(await cardNames(page)).toEqual(['Nhóm mới 4', 'Tiêu đề']);
    await finish(app);
  });

  it('keeps every key of a value typed fast when the run button is clicked at once', async () => {
    const app = await openTrip();
    const { page } = app;
    await newGroupButton(page).click();
    await row(page, 'title').getByRole('button', { name: 'Thêm vào nhóm' }).click();
    const value = card(page, 'Nhóm mới').getByRole('textbox');
    await value.click();
    await page.keyboard.type('Family', { delay: 0 });
    await pane(page).getByRole('button', { name: 'Áp dụng tất cả nhóm cho 3 tệp' }).click();
    const confirm = page.getByRole('dialog');
    await confirm.waitFor();
    expect(await value.inputValue()).toBe('Family');
    await page.keyboard.press('Escape');
    await confirm.waitFor({ state: 'detached' });
    await finish(app);
  });

  it('the run button follows ticks and values, and Apply writes the ticked files', async () => {
    const app = await openTrip();
    const { page } = app;
    const run = pane(page).getByRole('button', { name: /Áp dụng|Hãy tick|Đang áp dụng/ });
    await drag(page, row(page, 'title'), newGroupButton(page));
    await drag(page, row(page, 'rating'), newGroupButton(page));
    await expect.poll(() => cardNames(page)).toHaveLength(2);
    expect(await run.innerText()).toBe('Áp dụng tất cả nhóm cho 3 tệp');
    expect(await run.isDisabled()).toBe(true);

    const grid = page.getByRole('grid', { name: 'Tệp' });
    const b = grid.getByRole('checkbox', { name: 'Tick để áp dụng cho b.mp4' });
    await b.click({ force: true });
    await expect.poll(() => b.isChecked()).toBe(false);
    expect(await run.innerText()).toBe('Áp dụng tất cả nhóm cho 2 tệp');

    await card(page, 'Nhóm mới').getByRole('textbox').fill('Chuyến đi');
    // A star clicked twice is a cleared rating, which still takes part.
    const stars = card(page, 'Nhóm mới 2').getByRole('group', { name: 'Đánh giá sao' });
    await stars.getByRole('button', { name: '4 sao' }).click();
    await stars.getByRole('button', { name: '4 sao' }).click();
    expect(await run.isDisabled()).toBe(false);
    await app.screenshot('groups-pane-dark-vi.png');

    await run.click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Áp dụng tất cả nhóm cho 2 tệp' }).click();
    await toastText(page, 'Đã ghi 2 trường vào 2 tệp').waitFor();
    // The results stay up until closed.
    const results = page.getByRole('dialog', { name: 'Đã lưu thành công' });
    await results.getByRole('button', { name: 'Đóng' }).first().click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    const write = (await app.calls()).find((c) => c.cmd === 'korvel_write_metadata');
    expect(write?.args).toEqual({
      edits: [
        // The files have no rating; the cleared one (0) still clears it.
        { path: clips[0], set: { title: 'Chuyến đi' }, clear: ['rating'], output: { kind: 'overwrite' }, rename_to: null },
        { path: clips[2], set: { title: 'Chuyến đi' }, clear: ['rating'], output: { kind: 'overwrite' }, rename_to: null },
      ],
      keepBackup: false,
    });

    for (const name of ['a.mp4', 'c.mp4']) {
      const box = grid.getByRole('checkbox', { name: `Tick để áp dụng cho ${name}` });
      await box.click({ force: true });
      await expect.poll(() => box.isChecked()).toBe(false);
    }
    expect(await run.innerText()).toBe('Hãy tick tệp để áp dụng');
    expect(await run.isDisabled()).toBe(true);
    await finish(app);
  });
});

describe('presets popover', () => {
  it.each([
    { locale: 'vi-VN', theme: 'dark' },
    { locale: 'en-US', theme: 'light' },
  ] as const)('$locale, $theme: saves, searches, loads and deletes templates', async ({ locale, theme }) => {
    const app = await openTrip({ locale, theme });
    const { page } = app;
    const vi = locale === 'vi-VN';
    const txt = (v: string, e: string) => (vi ? v : e);
    await drag(page, row(page, 'title'), newGroupButton(page));
    await drag(page, row(page, 'comments'), card(page, txt('Nhóm mới', 'New group')));
    await expect.poll(() => chips(card(page, txt('Nhóm mới', 'New group')))).toEqual(['Title', 'Comments']);
    await card(page, txt('Nhóm mới', 'New group')).getByRole('textbox').fill('Đà Lạt');
    await newGroupButton(page).click();

    // The trigger is the last control of the header; its text follows the active template.
    const trigger = pane(page).locator('div.h-11 button').last();
    expect(await trigger.innerText()).toBe(txt('Mẫu', 'Templates'));
    await trigger.click();
    const popover = page.getByRole('dialog', { name: txt('Mẫu nhóm đã lưu', 'Saved group templates') });
    await popover.getByRole('button', { name: txt('Lưu mẫu nhóm hiện tại', 'Save current as template') }).click();
    const name = popover.getByRole('textbox', { name: txt('Tên mẫu', 'Template name') });
    expect(await name.inputValue()).toBe(txt('Mẫu 1', 'Template 1'));
    await name.fill('  Du lịch ');
    await name.press('Enter');
    await toastText(page, txt('Đã lưu mẫu "Du lịch"', 'Saved template "Du lịch"')).waitFor();
    await popover.getByRole('button', { name: txt('Lưu mẫu nhóm hiện tại', 'Save current as template') }).click();
    await popover.getByRole('textbox').fill('du lịch');
    await popover.getByRole('button', { name: txt('Lưu', 'Save'), exact: true }).click();
    await toastText(page, txt('Đã lưu mẫu "du lịch"', 'Saved template "du lịch"')).waitFor();
    const rows = popover.getByRole('row');
    await expect.poll(() => rows.count()).toBe(3);
    expect(await popover.getByRole('rowheader').allInnerTexts()).toEqual([
      txt('Du lịch\n1 nhóm · 2 thuộc tính', 'Du lịch\n1 groups · 2 properties'),
      txt('du lịch 2\n1 nhóm · 2 thuộc tính', 'du lịch 2\n1 groups · 2 properties'),
    ]);
    await app.screenshot(`presets-popover-${theme}-${locale}.png`);
    // The first Escape may close the save button's tooltip; the next one closes the panel.
    for (let i = 0; i < 2 && (await popover.isVisible()); i++) await page.keyboard.press('Escape');
    await popover.waitFor({ state: 'detached' });
    expect(await trigger.innerText()).toContain('du lịch 2');

    // Load the first: the groups are replaced, the empty one is gone.
    await trigger.click();
    await popover.getByRole('searchbox').fill('  DU LỊCH 2 ');
    await expect.poll(() => popover.getByRole('rowheader').count()).toBe(1);
    await popover.getByRole('searchbox').fill('');
    await expect.poll(() => popover.getByRole('rowheader').count()).toBe(2);
    await popover.getByRole('rowheader').first().click();
    await toastText(page, txt('Đã áp dụng mẫu "Du lịch"', 'Applied template "Du lịch"')).waitFor();
    expect(await cardNames(page)).toEqual([txt('Nhóm mới', 'New group')]);
    expect(await card(page, txt('Nhóm mới', 'New group')).getByRole('textbox').inputValue()).toBe('Đà Lạt');
    await app.screenshot(`groups-pane-${theme}-${locale}.png`);

    await trigger.click();
    await popover.getByRole('row').nth(1).locator('[data-slot="checkbox-control"]').click();
    await popover.getByRole('row').nth(2).locator('[data-slot="checkbox-control"]').click();
    await popover.getByRole('button', { name: txt('Xoá (2)', 'Delete (2)') }).click();
    await toastText(page, txt('Đã xoá 2 mẫu', 'Deleted 2 templates')).waitFor();
    await popover.getByText(txt('Chưa có mẫu nào.', 'No templates yet.')).waitFor();
    await finish(app);
  });
});

/** A hand's drag: pressed at a point of the source, moved in `steps`, let go at once, never waiting for the page. */
async function handDrag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, steps: number) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
  await page.getByTestId('drag-preview').waitFor({ state: 'detached' });
}

/** A point of the element: dx, dy from its top left, or its middle. */
async function pointOf(page: Page, target: Locator, dx?: number, dy?: number) {
  const b = await settledBox(page, target);
  return { x: b.x + (dx ?? b.width / 2), y: b.y + (dy ?? b.height / 2) };
}

describe('drops where the pointer lets go', () => {
  it('lands on every part of a card, gripped anywhere on the row, slow or quick', async () => {
    const app = await openTrip();
    const { page } = app;
    await newGroupButton(page).click();
    const g = card(page, 'Nhóm mới');
    const members: string[] = [];
    const drags: [string, string, (() => Promise<{ x: number; y: number }>), number][] = [
      ['title', 'Title', () => pointOf(page, g.locator('.border-dashed')), 12],
      // gripped in the middle of the row, let go on a member chip
      ['comments', 'Comments', () => pointOf(page, g.locator('span.group\\/chip').first()), 12],
      ['genre', 'Genre', () => pointOf(page, g.getByRole('button', { name: 'Nhóm mới', exact: true })), 1],
      ['subtitle', 'Subtitle', () => pointOf(page, g.getByRole('textbox')), 3],
      ['directors', 'Directors', async () => pointOf(page, g, (await g.boundingBox())!.width - 4), 2],
    ];
    for (const [field, label, target, steps] of drags) {
      await handDrag(page, await pointOf(page, row(page, field)), await target(), steps);
      members.push(label);
      await expect.poll(() => chips(g)).toEqual(members);
    }
    await finish(app);
  });

  it('keeps the preview under the pointer wherever the row was gripped', async () => {
    const app = await openTrip();
    const { page } = app;
    for (const dx of [12, undefined, -60]) {
      const box = await settledBox(page, row(page, 'rating'));
      const from = { x: box.x + (dx === undefined ? box.width / 2 : dx < 0 ? box.width + dx : dx), y: box.y + box.height / 2 };
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      const to = { x: 200, y: 300 }; // over the file list
      await page.mouse.move(to.x, to.y, { steps: 8 });
      const preview = (await page.getByTestId('drag-preview').boundingBox())!;
      expect(preview.x < to.x && to.x < preview.x + preview.width && preview.y < to.y && to.y < preview.y + preview.height).toBe(true);
      await page.mouse.up();
      await page.getByTestId('drag-preview').waitFor({ state: 'detached' });
    }
    expect(await cardNames(page)).toEqual([]);
    await finish(app);
  });

  it('the keyboard steps from target to target: Space, arrows, Space', async () => {
    const app = await openTrip({ locale: 'en-US', theme: 'light' });
    const { page } = app;
    // Keys at a hand's pace: each once the page has drawn what the one before did.
    const keys = async (...names: string[]) => {
      for (const name of names) {
        await page.keyboard.press(name);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      }
    };
    await newGroupButton(page).click();
    await newGroupButton(page).click();
    await row(page, 'title').focus();
    await keys('Space', 'ArrowDown', 'ArrowDown');
    expect(await card(page, 'New group 2').getAttribute('data-drop')).toBe('fits');
    await keys('Space');
    await expect.poll(() => chips(card(page, 'New group 2'))).toEqual(['Title']);
    // Up from the start is the new-group button.
    await row(page, 'comments').focus();
    await keys('Space', 'ArrowUp', 'Space');
    await toastText(page, 'Created new group with "Comments"').waitFor();
    expect(await cardNames(page)).toEqual(['New group', 'New group 2', 'New group 3']);
    await finish(app);
  });

  it('a new group is scrolled into view with its name showing', async () => {
    const app = await openTrip();
    const { page } = app;
    const region = pane(page).getByRole('region');
    for (let i = 0; i < 12; i++) await newGroupButton(page).click();
    const inView = async (target: Locator) => {
      const [view, b] = [(await region.boundingBox())!, (await target.boundingBox())!];
      return view.y <= b.y && b.y + b.height <= view.y + view.height;
    };
    expect(await region.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    expect(await inView(card(page, 'Nhóm mới 12').getByRole('button', { name: 'Nhóm mới 12', exact: true }))).toBe(true);
    await region.evaluate((el) => (el.scrollTop = 0));
    await pane(page).getByRole('button', { name: 'Tách riêng' }).click();
    await toastText(page, 'Đã tạo 25 nhóm').waitFor();
    expect(await inView(card(page, 'Title').getByRole('button', { name: 'Title', exact: true }))).toBe(true);
    await app.screenshot('groups-split-all-in-view-dark-vi.png');
    await finish(app);
  });
});
