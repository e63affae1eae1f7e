// An action group run over 1,000 ticked files in the built page, with the native side faked at
// the bridge: how long the page is held at a time (long tasks), how long the run takes, and how
// many write calls carry how many edits.
import { writeFileSync } from 'node:fs';
import { it } from 'vitest';
import { runActionGroup, type ActionGroup } from '../app/actions/actionRules';
import { openApp } from '../browser/fakeNative';
import { launchChromium, serveDist } from '../browser/harness';
import { readRecord } from '../test/records';

interface Probe {
  __long: [number, number][];
  __writeAt: number;
  __KORVEL_IPC__: { invoke: (cmd: string, args: string) => Promise<string> };
}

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

const lines: string[] = [];

it(`builds the edits of ${FILES} files (processor time, outside the page)`, () => {
  const records = paths.map((path) => readRecord(path, tags[path] as never));
  for (let run = 1; run <= RUNS; run++) {
    const before = process.cpuUsage();
    const edits = runActionGroup(group as ActionGroup, records);
    const used = process.cpuUsage(before);
    lines.push(`build ${run}: ${edits.length} edits in ${((used.user + used.system) / 1000).toFixed(0)} ms of processor time`);
  }
});

it(`runs one action group over ${FILES} ticked files`, async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    for (let run = 1; run <= RUNS; run++) {
      const app = await openApp(browser, server.origin, { locale: 'en-US', disk: { folders: { [FOLDER]: paths }, tags } });
      const { page } = app;
      await page.evaluate((g) => {
        localStorage.setItem('korvel-action-groups-v1', JSON.stringify({ state: { groups: [g] }, version: 0 }));
      }, group);
      // A real shell answers in a task of its own, after the native side did the work elsewhere.
      await page.addInitScript(() => {
        const w = window as unknown as { __KORVEL_IPC__: { invoke: (c: string, a: string) => Promise<string> } };
        const fake = w.__KORVEL_IPC__;
        const invoke = fake.invoke.bind(fake);
        fake.invoke = (cmd, args) =>
          new Promise((resolve) => setTimeout(() => void invoke(cmd, args).then((r) => setTimeout(() => resolve(r), 0)), 0));
      });
      await page.reload({ waitUntil: 'load' });
      await page.locator('#splash').waitFor({ state: 'detached' });
      // Every task longer than 50 ms from here on is recorded with its start and length, and so
      // is the moment the write call leaves the page.
      await page.evaluate(() => {
        const w = window as unknown as Probe;
        w.__long = [];
        w.__writeAt = -1;
        new PerformanceObserver((list) => list.getEntries().forEach((e) => w.__long.push([e.startTime, e.duration]))).observe({
          type: 'longtask',
        });
        const invoke = w.__KORVEL_IPC__.invoke;
        w.__KORVEL_IPC__.invoke = (cmd, args) => {
          if (cmd === 'korvel_write_metadata') w.__writeAt = performance.now();
          return invoke(cmd, args);
        };
      });
      const loadStart = await page.evaluate(() => performance.now());
      await app.answerDialog(FOLDER);
      await page.getByRole('button', { name: 'Add folder' }).click();
      await page.getByRole('grid').waitFor();
      await page.getByRole('banner').getByRole('button', { name: 'Actions' }).click();
      const runButton = page.getByRole('button', { name: `Run on ${FILES} files` });
      await runButton.waitFor();
      const started = await page.evaluate(() => performance.now());
      await runButton.click();
      await page.getByText(`Updated ${FILES} files`).waitFor({ timeout: 300_000 });
      const ended = await page.evaluate(() => performance.now());
      const { long, writeAt } = await page.evaluate(() => {
        const w = window as unknown as Probe;
        return { long: w.__long, writeAt: w.__writeAt };
      });
      const longest = (from: number, to: number) =>
        Math.max(0, ...long.filter(([at]) => at >= from && at < to).map(([, length]) => length)).toFixed(0);
      const writes = (await app.calls()).filter((c) => c.cmd === 'korvel_write_metadata');
      const edits = writes.map((c) => (c.args.edits as unknown[]).length);
      lines.push(
        `run ${run}: ${FILES} files, ${writes.length} write call(s) with ${edits.join('+')} edits; ` +
          `click to write call ${(writeAt - started).toFixed(0)} ms, longest task while building ${longest(started, writeAt)} ms; ` +
          `click to result toast ${(ended - started).toFixed(0)} ms, longest task after the write ` +
          `(list refreshed from the re-read) ${longest(writeAt, ended)} ms; ` +
          `longest task while the folder was first listed ${longest(loadStart, started)} ms`,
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
