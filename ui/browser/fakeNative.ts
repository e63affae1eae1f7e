// A stand-in for the shell and the native commands, installed into the page before its scripts
// run. It answers like the real commands, from a small description of the disk.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { seriousViolations } from './axe';
import { artifactsDir } from './harness';

export interface FakeDisk {
  /** Tags of a file by path (absent fields are null); a path missing here still reads, without tags. */
  tags?: Record<string, Record<string, unknown>>;
  /** Read errors by path. */
  readErrors?: Record<string, string>;
  /** Folders and the video files a recursive scan finds in them. */
  folders?: Record<string, string[]>;
  /** What the file dialog answers, one entry per opening; null is a cancel. */
  dialog?: (string | string[] | null)[];
  /** Commands whose answers wait until `release(cmd)`. */
  hold?: string[];
  /** What the shell's HTTP client answers, by URL; any other URL is refused. */
  http?: Record<string, { status?: number; headers?: [string, string][]; body: number[] }>;
  /** The updater's answer to each check in turn: an offer, null (nothing newer) or a failure text. */
  updates?: ({ rid: number; version: string } | null | string)[];
  /** The failure text of a download, when it fails. */
  downloadError?: string;
  /**
   * How a write ends for a path (an "Ok" in place unless given here); a rename or a copy lands at
   * the edit's new name and reads back with what it set. `writeError` rejects every write.
   */
  writeResults?: Record<string, Record<string, unknown>>;
  writeError?: unknown;
  /** The status a write gives a path ("Ok" when not named); written values land in `tags`. */
  writeStatus?: Record<string, 'Ok' | 'Fallback' | 'Failed'>;
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

interface FakeWindow {
  __KORVEL_IPC__: unknown;
  __fake: {
    calls: FakeCall[];
    emit: (event: string, payload: unknown) => void;
    release: (cmd: string) => void;
    disk: FakeDisk;
  };
}

/** Runs in the page. */
function install(disk: FakeDisk) {
  const w = window as unknown as FakeWindow;
  const listeners = new Map<string, Map<number, (payloadJson: string) => void>>();
  let nextId = 1;
  const waiting = new Map<string, (() => void)[]>();
  const calls: FakeCall[] = [];
  const emit = (event: string, payload: unknown) =>
    listeners.get(event)?.forEach((handler) => handler(JSON.stringify(payload)));
  const gate = (cmd: string) =>
    (disk.hold ?? []).includes(cmd)
      ? new Promise<void>((resolve) => waiting.set(cmd, [...(waiting.get(cmd) ?? []), resolve]))
      : Promise.resolve();
  const fieldNames = [
    'title', 'subtitle', 'rating', 'tags', 'comments', 'contributing_artists', 'year', 'genre', 'directors',
    'producers', 'writers', 'publisher', 'content_provider', 'encoded_by', 'author_url', 'promotion_url',
    'parental_rating', 'parental_rating_reason', 'composers', 'conductors', 'period', 'mood', 'part_of_set',
    'initial_key', 'beats_per_minute',
  ];
  const record = (path: string) => {
    const tags = disk.tags?.[path] ?? {};
    const fields = Object.fromEntries(fieldNames.map((f) => [f, tags[f] ?? null]));
    return {
      path,
      file_name: path.split(/[\\/]/).pop() ?? '',
      file_size: 1000,
      modified_ms: 0,
      duration_ms: 1000,
      width: 1920,
      height: 1080,
      ...fields,
      error: disk.readErrors?.[path] ?? null,
    };
  };
  const requests = new Map<number, { status?: number; headers?: [string, string][]; body: number[] }>();
  let nextRid = 1;
  const answer = async (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    await gate(cmd);
    switch (cmd) {
      case 'plugin:http|fetch': {
        const url = String((args.clientConfig as { url?: unknown } | undefined)?.url);
        const served = disk.http?.[url];
        if (!served) return { err: `url not allowed on the configured scope: ${url}` };
        const rid = nextRid++;
        requests.set(rid, served);
        return { ok: rid };
      }
      case 'plugin:http|fetch_send': {
        const served = requests.get(Number(args.rid));
        return { ok: { status: served?.status ?? 200, statusText: '', url: '', headers: served?.headers ?? [], rid: args.rid } };
      }
      case 'plugin:http|fetch_read_body':
        return { ok: requests.get(Number(args.rid))?.body ?? [] };
      case 'plugin:updater|check': {
        const next = disk.updates?.length ? disk.updates.shift() : null;
        return typeof next === 'string' ? { err: next } : { ok: next ?? null };
      }
      case 'plugin:updater|download':
        return disk.downloadError ? { err: disk.downloadError } : { ok: null };
      case 'plugin:app|version':
        return { ok: '1.1.6' };
      case 'plugin:dialog|open':
        return { ok: disk.dialog?.shift() ?? null };
      case 'korvel_trust_paths':
        return { ok: null };
      case 'korvel_read_metadata':
        return { ok: (args.paths as string[]).map(record) };
      case 'korvel_write_metadata': {
        if (disk.writeError !== undefined) return { err: disk.writeError };
        type Edit = {
          path: string;
          set: Record<string, unknown>;
          clear?: string[];
          output?: { kind: string; suffix?: string };
          rename_to?: string | null;
        };
        const edits = args.edits as Edit[];
        const results = edits.map((edit, index) => {
          const dir = edit.path.slice(0, edit.path.lastIndexOf('/') + 1);
          const name = edit.path.slice(dir.length);
          const dot = name.lastIndexOf('.');
          const stem = edit.rename_to ?? (dot > 0 ? name.slice(0, dot) : name);
          const ext = dot > 0 ? name.slice(dot) : '';
          const copy = edit.output?.kind === 'copy';
          const target = dir + stem + (copy ? (edit.output?.suffix ?? '') : '') + ext;
          const moved = target !== edit.path;
          const status = disk.writeStatus?.[edit.path] ?? 'Ok';
          if (status !== 'Failed') {
            const tags: Record<string, unknown> = { ...disk.tags?.[edit.path], ...edit.set };
            for (const field of edit.clear ?? []) delete tags[field];
            disk.tags = { ...disk.tags, [target]: tags };
          }
          const result = {
            path: edit.path,
            final_path: moved && status !== 'Failed' ? target : null,
            status,
            fallback_level: status === 'Fallback' ? 'L3' : 'None',
            normalized: false,
            normalize_duration_ms: null,
            sidecar_path: status === 'Fallback' ? `${edit.path}.korvel.json` : null,
            backup_path: null,
            error: status === 'Failed' ? 'Lỗi ghi' : status === 'Fallback' ? 'Không nhúng được thẻ' : null,
            ...disk.writeResults?.[edit.path],
          };
          emit('korvel://write-progress', { index, total: edits.length, path: edit.path, status: result.status, fallback_level: result.fallback_level });
          return result;
        });
        return { ok: results };
      }
      case 'korvel_scan_folder': {
        const root = String(args.root);
        const files = disk.folders?.[root];
        if (!files) return { err: { kind: 'other', message: `Thư mục không tồn tại: ${root}` } };
        const sorted = [...files].sort();
        sorted.forEach((path, i) => {
          if (i === 0 || (i + 1) % 50 === 0) emit('korvel://scan-progress', { count: i + 1, current_path: path });
        });
        if (sorted.length > 0)
          emit('korvel://scan-progress', { count: sorted.length, current_path: sorted[sorted.length - 1] });
        return { ok: { root, recursive: args.recursive, files: sorted, total: sorted.length, errors: 0 } };
      }
      default:
        return { ok: null };
    }
  };
  w.__KORVEL_IPC__ = {
    async invoke(cmd: string, argsJson: string) {
      const args = JSON.parse(argsJson) as Record<string, unknown>;
      calls.push({ cmd, args });
      return JSON.stringify(await answer(cmd, args));
    },
    listen(event: string, handler: (payloadJson: string) => void) {
      const id = nextId++;
      const byId = listeners.get(event) ?? new Map();
      byId.set(id, handler);
      listeners.set(event, byId);
      return id;
    },
    unlisten(id: number) {
      listeners.forEach((byId) => byId.delete(id));
    },
  };
  w.__fake = {
    calls,
    emit,
    disk,
    release(cmd: string) {
      const list = waiting.get(cmd) ?? [];
      waiting.delete(cmd);
      disk.hold = (disk.hold ?? []).filter((c) => c !== cmd);
      list.forEach((resolve) => resolve());
    },
  };
}

export interface AppPage {
  page: Page;
  context: BrowserContext;
  problems: string[];
  calls(): Promise<FakeCall[]>;
  emit(event: string, payload: unknown): Promise<void>;
  release(cmd: string): Promise<void>;
  /** Sets what the next file dialogs answer. */
  answerDialog(...answers: (string | string[] | null)[]): Promise<void>;
  screenshot(name: string): Promise<void>;
  close(): Promise<void>;
}

export async function openApp(
  browser: Browser,
  origin: string,
  options: {
    disk?: FakeDisk;
    locale?: 'vi-VN' | 'en-US';
    theme?: 'light' | 'dark';
    width?: number;
    height?: number;
    /** The page to open, the program's own by default. */
    path?: string;
  } = {},
): Promise<AppPage> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1440, height: options.height ?? 860 },
    locale: options.locale ?? 'vi-VN',
  });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.text().startsWith('Failed to load resource')) return;
    if (message.type() === 'error' || message.type() === 'warning') problems.push(`console: ${message.text()}`);
  });
  page.on('response', (response) => {
    // The browser's own favicon probe is not a request of the page.
    if (response.status() >= 400 && new URL(response.url()).pathname !== '/favicon.ico')
      problems.push(`${response.status()} ${response.url()}`);
  });
  await page.addInitScript(install, options.disk ?? {});
  if (options.theme) await page.addInitScript((mode) => localStorage.setItem('qelm-theme-mode', mode), options.theme);
  await page.goto(origin + (options.path ?? '/'), { waitUntil: 'load' });
  await page.locator('#splash').waitFor({ state: 'detached' });
  return {
    page,
    context,
    problems,
    calls: () => page.evaluate(() => (window as unknown as FakeWindow).__fake.calls),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as FakeWindow).__fake.emit(e as string, p), [event, payload] as const),
    release: (cmd) => page.evaluate((c) => (window as unknown as FakeWindow).__fake.release(c), cmd),
    answerDialog: (...answers) =>
      page.evaluate((a) => {
        (window as unknown as FakeWindow).__fake.disk.dialog = a;
      }, answers),
    // Every screen a test looks at is also checked for serious accessibility faults.
    async screenshot(name) {
      mkdirSync(artifactsDir, { recursive: true });
      await page.screenshot({ path: join(artifactsDir, name) });
      for (const v of await seriousViolations(page)) problems.push(`${name}: axe ${v.impact} ${v.rule} (${v.help}) at ${v.where.slice(0, 4).join(' | ')}`);
    },
    close: () => context.close(),
  };
}
