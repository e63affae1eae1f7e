// An action group run over 1,000 ticked files in the built page, with the native side faked at
// the bridge: how long the page is held at a time (long tasks), how long the run takes, and how
// many write calls carry how many edits.
import { writeFileSync } from 'node:fs';
import { it } from 'vitest';
import { openApp } from '../browser/fakeNative';
import { launchChromium, serveDist } from '../browser/harness';

const FILES = Number(process.env.FILES ?? 1000);
const RUNS = Number(process.env.RUNS ?? 3);
const FOLDER = '/bench/Clips';
const paths = Array.from({ length: FILES }, (_, i) => `${FOLDER}/vlog clip ${String(i + 1).padStart(4, '0')}.mp4`);
const tags = Object.fromEntries(
  paths.map((p, i) => [p, { title: `  draft ${i}  `, year: '2024', part_of_set: { disc: i + 1, total: FILES }, genre: 'vlog' }]),
);
const group = {
  id: 'bench',
  name: 'Bench',
  actions: [
    { type: 'set', field: 'title', value: '%filename% - %counter:0000% (%track%/%year%) %date:iso%' },
    { type: 'replace', field: 'title', search: '(\\d+)', replacement: '#$1', useRegex: true, caseSensitive: false },
    { type: 'replace', field: 'title', search: 'vlog', replacement: 'Vlog', useRegex: false, caseSensitive: false },
    { type: 'case', field: 'title', mode: 'title' },
    { type: 'copy', from: 'title', to: 'subtitle', onlyIfEmpty: true },
    { type: 'trim_pad', field: 'initial_key', mode: 'pad_left', length: 3, padChar: '0' },
    { type: 'case', field: 'genre', mode: 'upper' },
  ],
};

it(`runs one action group over ${FILES} ticked files`, async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  const lines: string[] = [];
  try {
    for (let run = 1; run <= RUNS; run++) {
      const app = await openApp(browser, server.origin, { locale: 'en-US', disk: { folders: { [FOLDER]: paths }, tags } });
      const { page } = app;
      await page.evaluate((g) => {
        localStorage.setItem('korvel-action-groups-v1', JSON.stringify({ state: { groups: [g] }, version: 0 }));
      }, group);
      await page.reload({ waitUntil: 'load' });
      await page.locator('#splash').waitFor({ state: 'detached' });
      await app.answerDialog(FOLDER);
      await page.getByRole('button', { name: 'Add folder' }).click();
      await page.getByRole('grid').waitFor();
      await page.getByRole('banner').getByRole('button', { name: 'Actions' }).click();
      const runButton = page.getByRole('button', { name: `Run on ${FILES} files` });
      await runButton.waitFor();
      // Every task longer than 50 ms from here on is recorded with its length.
      await page.evaluate(() => {
        const w = window as unknown as { __long: number[] };
        w.__long = [];
        new PerformanceObserver((list) => list.getEntries().forEach((e) => w.__long.push(e.duration))).observe({ type: 'longtask' });
      });
      const started = await page.evaluate(() => performance.now());
      await runButton.click();
      await page.getByText(`Updated ${FILES} files`).waitFor({ timeout: 300_000 });
      const ended = await page.evaluate(() => performance.now());
      const long = await page.evaluate(() => (window as unknown as { __long: number[] }).__long);
      const writes = (await app.calls()).filter((c) => c.cmd === 'korvel_write_metadata');
      const edits = writes.map((c) => (c.args.edits as unknown[]).length);
      lines.push(
        `run ${run}: ${FILES} files, ${writes.length} write call(s) with ${edits.join('+')} edits; ` +
          `click to result toast ${(ended - started).toFixed(0)} ms; longest task ${Math.max(0, ...long).toFixed(0)} ms ` +
          `(${long.length} tasks over 50 ms)`,
      );
      if (writes.length !== 1 || edits[0] !== FILES) throw new Error(lines.at(-1));
      await app.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
  const report = lines.join('\n');
  console.log(report);
  if (process.env.BENCH_OUT) writeFileSync(process.env.BENCH_OUT, report + '\n');
});
