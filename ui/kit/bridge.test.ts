import { describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { installFakeShell } from '../test/fakeShell';
import { readRecord } from '../test/records';
import {
  BridgeUnavailableError,
  MalformedAnswerError,
  getAppVersion,
  listen,
  onDragDrop,
  onScanProgress,
  onWriteProgress,
  openDialog,
  readMetadata,
  revealInFolder,
  scanFolder,
  setWindowTheme,
  trustPaths,
  writeMetadata,
} from './bridge';
import type { ScanResult, WriteProgress, WriteResult } from './records';
import { httpGet, updaterCheck, updaterDownload, type DownloadEvent } from './shellNet';

describe('bridge without the shell', () => {
  it('rejects calls and subscriptions with a readable error', async () => {
    await expect(getAppVersion()).rejects.toThrow(BridgeUnavailableError);
    await expect(getAppVersion()).rejects.toThrow(/__KORVEL_IPC__ is missing.*"plugin:app\|version" cannot run/);
    await expect(onScanProgress(() => {})).rejects.toThrow(/korvel:\/\/scan-progress/);
  });
});

describe('bridge envelopes', () => {
  it('sends the arguments as JSON text and resolves with the ok value', async () => {
    const shell = installFakeShell((call) => JSON.stringify({ ok: call.cmd === 'plugin:app|version' ? '1.1.6' : null }));
    await expect(getAppVersion()).resolves.toBe('1.1.6');
    await setWindowTheme('light');
    expect(shell.calls).toEqual([
      { cmd: 'plugin:app|version', args: {} },
      { cmd: 'plugin:window|set_theme', args: { theme: 'light' } },
    ]);
  });

  it('rejects with the err value exactly as the native side sent it', async () => {
    installFakeShell(() => '{"err":{"kind":"io","message":"Không đọc được tệp"}}');
    await expect(readMetadata(['/a.mp4'])).rejects.toEqual({
      kind: 'io',
      message: 'Không đọc được tệp',
    });
  });

  it.each(['not json', '{"result":1}', '[1]', 'null', '"ok"'])('rejects a reply that is no envelope: %s', async (reply) => {
    installFakeShell(() => reply);
    await expect(getAppVersion()).rejects.toThrow(/not an \{"ok"\} or \{"err"\} envelope/);
  });

  it('refuses a version that is not a text', async () => {
    installFakeShell(() => '{"ok":{"major":1}}');
    await expect(getAppVersion()).rejects.toThrow(/version/);
  });
});

describe('bridge events', () => {
  it('hands payloads to the handler until unlistened', async () => {
    const shell = installFakeShell();
    const seen: unknown[] = [];
    const unlisten = await listen('korvel://scan-progress', z.object({ count: z.number() }), (p) => seen.push(p.count));
    shell.emit('korvel://scan-progress', { count: 1 });
    unlisten();
    shell.emit('korvel://scan-progress', { count: 2 });
    expect(seen).toEqual([1]);
  });
});

describe('native commands', () => {
  it('send the argument keys the native side reads', async () => {
    const shell = installFakeShell((call) =>
      JSON.stringify({
        ok:
          call.cmd === 'korvel_read_metadata' || call.cmd === 'korvel_write_metadata'
            ? []
            : call.cmd === 'korvel_scan_folder'
              ? scan
              : call.cmd === 'plugin:dialog|open'
                ? '/v/a.mp4'
                : null,
      }),
    );
    await trustPaths(['/v/a.mp4']);
    await readMetadata(['/v/a.mp4']);
    await scanFolder('/v', true);
    await writeMetadata([{ path: '/v/a.mp4', set: { title: 'T' }, clear: [] }]);
    await revealInFolder('/v/a.mp4');
    await openDialog({ title: 'Pick', multiple: false, directory: true });
    expect(shell.calls).toEqual([
      { cmd: 'korvel_trust_paths', args: { paths: ['/v/a.mp4'] } },
      { cmd: 'korvel_read_metadata', args: { paths: ['/v/a.mp4'] } },
      { cmd: 'korvel_scan_folder', args: { root: '/v', recursive: true } },
      { cmd: 'korvel_write_metadata', args: { edits: [{ path: '/v/a.mp4', set: { title: 'T' }, clear: [] }], keepBackup: false } },
      { cmd: 'plugin:opener|reveal_item_in_dir', args: { path: '/v/a.mp4' } },
      { cmd: 'plugin:dialog|open', args: { title: 'Pick', multiple: false, directory: true, filters: [] } },
    ]);
  });

  it.each<[unknown, string[] | null]>([
    [null, null],
    ['/v/a.mp4', ['/v/a.mp4']],
    [['/v/a.mp4', '/v/b.mp4'], ['/v/a.mp4', '/v/b.mp4']],
  ])('the dialog answer %j gives %j', async (answer, paths) => {
    installFakeShell(() => JSON.stringify({ ok: answer }));
    await expect(openDialog({ title: '', multiple: true, directory: false })).resolves.toEqual(paths);
  });

  it('refuses a dialog answer that is no path', async () => {
    installFakeShell(() => JSON.stringify({ ok: [1] }));
    await expect(openDialog({ title: '', multiple: true, directory: false })).rejects.toThrow(/file dialog/);
  });
});

describe('drops from the desktop', () => {
  it('hands on the paths of a drop and passes over payloads without paths', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = installFakeShell();
    const drops: string[][] = [];
    const unlisten = await onDragDrop((paths) => drops.push(paths));
    shell.emit('korvel://drag-drop', { paths: ['/d/a.mp4', '/d/Videos'] });
    shell.emit('korvel://drag-drop', { paths: [] });
    shell.emit('korvel://drag-drop', { type: 'over', position: { x: 1, y: 2 } });
    shell.emit('korvel://drag-drop', null);
    unlisten();
    shell.emit('korvel://drag-drop', { paths: ['/d/late.mp4'] });
    expect(drops).toEqual([['/d/a.mp4', '/d/Videos']]);
    // Only the null payload is malformed: a drag that is no drop simply has no paths.
    expect(error).toHaveBeenCalledTimes(1);
  });
});

// What the native side answers, well-formed, for each call the page makes.
const record = readRecord('/v/a.mp4', {
  title: 'Đà Lạt',
  rating: 5,
  tags: ['travel', 'family'],
  part_of_set: { disc: 1, total: 65535 },
  beats_per_minute: 120,
});
const fullRecord = {
  ...record,
  // A 64-bit size beyond what a double holds exactly still reads as the number JSON gives.
  file_size: 2 ** 60,
  modified_ms: 1767225600000,
  duration_ms: 90_500,
  width: 65535,
  height: 1080,
  error: 'Lỗi đọc file: gone',
};
const scan: ScanResult = { root: '/v', recursive: true, files: ['/v/a.mp4', '/v/b.m4v'], total: 2, errors: 1 };
const written: WriteResult = {
  path: '/v/a.mp4',
  final_path: '/v/b.mp4',
  status: 'Fallback',
  fallback_level: 'L3',
  normalized: true,
  normalize_duration_ms: 1200,
  sidecar_path: '/v/b.mp4.korvel.json',
  backup_path: null,
  error: null,
};
const offer = { rid: 7, version: '1.2.0' };

interface Call {
  /** The command the answer belongs to. */
  cmd: string;
  run: () => Promise<unknown>;
  /** What the call resolves with for `good`, when not `good` itself. */
  resolves?: unknown;
  good: unknown;
  /** Malformed answers and where the error says the fault lies. */
  bad: [string, unknown, RegExp][];
}

const without = (value: object, key: string) => Object.fromEntries(Object.entries(value).filter(([k]) => k !== key));

const calls: Record<string, Call> = {
  readMetadata: {
    cmd: 'korvel_read_metadata',
    run: () => readMetadata(['/v/a.mp4']),
    good: [record, fullRecord],
    bad: [
      ['no list', record, /expected array, received object/],
      ['a text where a text or null goes', [{ ...record, title: 5 }], /\[0\]\.title: .*expected string/],
      ['a missing key', [without(record, 'error')], /\[0\]\.error: /],
      ['null for the path', [{ ...record, path: null }], /\[0\]\.path: /],
      ['null for the size', [{ ...record, file_size: null }], /\[0\]\.file_size: /],
      ['a negative size', [{ ...record, file_size: -1 }], /\[0\]\.file_size: /],
      ['a fractional duration', [{ ...record, duration_ms: 1.5 }], /\[0\]\.duration_ms: .*whole number/],
      ['a rating above 5', [{ ...record, rating: 6 }], /\[0\]\.rating: /],
      ['a rating as text', [{ ...record, rating: '4' }], /\[0\]\.rating: /],
      ['a width above 16 bits', [{ ...record, width: 65536 }], /\[0\]\.width: /],
      ['a tag that is no text', [{ ...record, tags: ['a', 2] }], /\[0\]\.tags\[1\]: /],
      ['a disc pair without its total', [{ ...record, part_of_set: { disc: 1 } }], /\[0\]\.part_of_set\.total: /],
      ['a disc pair as text', [{ ...record, part_of_set: '1/2' }], /\[0\]\.part_of_set: /],
      ['null for a record', [record, null], /\[1\]: /],
    ],
  },
  scanFolder: {
    cmd: 'korvel_scan_folder',
    run: () => scanFolder('/v', true),
    good: scan,
    bad: [
      ['null', null, /expected object, received null/],
      ['files as one text', { ...scan, files: '/v/a.mp4' }, /files: /],
      ['a missing total', without(scan, 'total'), /total: /],
      ['null for recursive', { ...scan, recursive: null }, /recursive: /],
      ['a path that is no text', { ...scan, files: ['/v/a.mp4', null] }, /files\[1\]: /],
    ],
  },
  writeMetadata: {
    cmd: 'korvel_write_metadata',
    run: () => writeMetadata([{ path: '/v/a.mp4', set: { title: 'T' }, clear: [] }]),
    good: [written],
    bad: [
      ['one result, not a list', written, /expected array/],
      ['an unknown status', [{ ...written, status: 'Done' }], /\[0\]\.status: /],
      ['an unknown fallback level', [{ ...written, fallback_level: 'L9' }], /\[0\]\.fallback_level: /],
      ['a missing key', [without(written, 'normalized')], /\[0\]\.normalized: /],
      ['null for the status', [{ ...written, status: null }], /\[0\]\.status: /],
      ['an error that is no text', [{ ...written, error: { message: 'x' } }], /\[0\]\.error: /],
    ],
  },
  trustPaths: {
    cmd: 'korvel_trust_paths',
    run: () => trustPaths(['/v/a.mp4']),
    good: null,
    resolves: undefined,
    bad: [['something for nothing', true, /expected null/]],
  },
  getAppVersion: {
    cmd: 'plugin:app|version',
    run: () => getAppVersion(),
    good: '1.1.6',
    bad: [
      ['a number', 116, /expected string/],
      ['null', null, /expected string/],
    ],
  },
  openDialog: {
    cmd: 'plugin:dialog|open',
    run: () => openDialog({ title: '', multiple: true, directory: false }),
    good: ['/v/a.mp4'],
    bad: [
      ['a number', 5, /the file dialog's answer is malformed: expected a path, a list of paths or null/],
      ['an object', { path: '/v/a.mp4' }, /the file dialog's answer is malformed/],
    ],
  },
  updaterCheck: {
    cmd: 'plugin:updater|check',
    run: () => updaterCheck(),
    good: offer,
    bad: [
      ['an offer without a version', { rid: 7 }, /the updater's offer is malformed: version: /],
      ['an offer whose id is a text', { ...offer, rid: '7' }, /the updater's offer is malformed: rid: /],
    ],
  },
};

const callTable = Object.entries(calls);
const malformedTable = callTable.flatMap(([name, call]) =>
  call.bad.map(([what, answer, where]) => [name, what, answer, where] as const),
);

/** The same value with every object's keys in the opposite order and one key more. */
function reordered(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reordered);
  if (typeof value !== 'object' || value === null) return value;
  const entries = Object.entries(value).map(([key, inner]) => [key, reordered(inner)] as const);
  return Object.fromEntries([['added_later', 1], ...entries.reverse()]);
}

describe('answers at the door', () => {
  it.each(callTable)('%s: a well-formed answer comes through unchanged, in any key order', async (_, call) => {
    installFakeShell(() => JSON.stringify({ ok: call.good }));
    const expected = 'resolves' in call ? call.resolves : call.good;
    await expect(call.run()).resolves.toEqual(expected);
    installFakeShell(() => JSON.stringify({ ok: reordered(call.good) }));
    await expect(call.run()).resolves.toEqual(expected);
  });

  it.each(malformedTable)('%s: %s is a clear error', async (name, _, answer, where) => {
    installFakeShell(() => JSON.stringify({ ok: answer }));
    const rejection = calls[name]!.run();
    await expect(rejection).rejects.toThrow(MalformedAnswerError);
    await expect(rejection).rejects.toThrow(where);
    if (name !== 'openDialog' && name !== 'updaterCheck')
      await expect(rejection).rejects.toThrow(`the shell's answer to "${calls[name]!.cmd}" is malformed: `);
  });

  it('names the first three faults and counts the rest', async () => {
    installFakeShell(() => JSON.stringify({ ok: { root: 1 } }));
    await expect(scanFolder('/v', true)).rejects.toThrow(
      /malformed: root: [^;]+; recursive: [^;]+; files: [^;]+ \(and 2 more\)$/,
    );
  });

  it('an HTTP answer that does not fit rejects the request', async () => {
    const answers: Record<string, unknown> = {
      'plugin:http|fetch': 3,
      'plugin:http|fetch_send': { status: 200, rid: 4, headers: [['ETag', '"a"']] },
      'plugin:http|fetch_read_body': [104, 105],
    };
    const shell = installFakeShell((call) => JSON.stringify({ ok: answers[call.cmd] ?? null }));
    await expect(httpGet('https://api/x')).resolves.toEqual({
      status: 200,
      headers: [['ETag', '"a"']],
      body: Uint8Array.from([104, 105]),
    });
    expect(shell.calls.map((c) => c.args)).toContainEqual({ rid: 4 });
    answers['plugin:http|fetch_read_body'] = [104, 'i'];
    await expect(httpGet('https://api/x')).rejects.toThrow(/the HTTP client's body is malformed/);
    answers['plugin:http|fetch_send'] = { headers: [] };
    await expect(httpGet('https://api/x')).rejects.toThrow(/the HTTP client's response is malformed: status: /);
    answers['plugin:http|fetch'] = 'rid';
    await expect(httpGet('https://api/x')).rejects.toThrow(/the HTTP client's request id is malformed/);
  });
});

const progress: WriteProgress = { index: 0, total: 2, path: '/v/a.mp4', status: 'Ok', fallback_level: 'None' };

describe('events at the door', () => {
  const scanned = { count: 3, current_path: '/v/c.mp4' };
  it.each<[string, (handler: (payload: unknown) => void) => Promise<unknown>, unknown, unknown, unknown]>([
    ['korvel://scan-progress', onScanProgress, scanned, scanned, { count: '3', current_path: '/v/c.mp4' }],
    ['korvel://scan-progress', onScanProgress, scanned, scanned, { count: 3 }],
    ['korvel://write-progress', onWriteProgress, progress, progress, { ...progress, status: 'Done' }],
    ['korvel://write-progress', onWriteProgress, progress, progress, { ...progress, index: null }],
    ['korvel://drag-drop', onDragDrop, { type: 'drop', paths: ['/d/a.mp4'] }, ['/d/a.mp4'], { type: 'drop', paths: '/d/a.mp4' }],
  ])('%s: a malformed payload is reported and dropped, the next one still arrives', async (event, subscribe, good, handed, bad) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = installFakeShell();
    const seen: unknown[] = [];
    await subscribe((payload) => seen.push(payload));
    shell.emit(event, bad);
    shell.emitText(event, 'not json');
    shell.emit(event, good);
    expect(seen).toEqual([handed]);
    expect(error.mock.calls.map((args) => String(args[0]))).toEqual([
      expect.stringMatching(new RegExp(`^\\[korvel\\] dropped a malformed "${event}" payload \\(.+\\):$`)),
      `[korvel] dropped a "${event}" payload that is not JSON:`,
    ]);
  });

  it("the updater's download events: the offer's own, well-formed ones reach the manager", async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = installFakeShell((call) => {
      if (call.cmd === 'plugin:updater|download') {
        const send = (payload: unknown) => shell.emit('korvel://updater-download', payload);
        send({ rid: 7, event: 'Started', data: { contentLength: 10 } });
        send({ rid: 7, event: 'Progress', data: {} });
        send({ rid: 8, event: 'Progress', data: { chunkLength: 99 } });
        send({ rid: 7, event: 'Progress', data: { chunkLength: 4 } });
        send({ rid: 7, event: 'Paused' });
        send({ event: 'Started', data: { contentLength: null } });
        send({ rid: 7, event: 'Finished' });
      }
      return JSON.stringify({ ok: null });
    });
    const events: DownloadEvent[] = [];
    await updaterDownload(offer, (event) => events.push(event));
    expect(events).toEqual([
      { event: 'Started', contentLength: 10 },
      { event: 'Progress', chunkLength: 4 },
      { event: 'Started', contentLength: null },
      { event: 'Finished' },
    ]);
    expect(error).toHaveBeenCalledTimes(2);
  });
});
