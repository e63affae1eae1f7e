import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import {
  BridgeUnavailableError,
  getAppVersion,
  invoke,
  listen,
  onDragDrop,
  openDialog,
  readMetadata,
  revealInFolder,
  scanFolder,
  setWindowTheme,
  trustPaths,
  writeMetadata,
} from './bridge';

describe('bridge without the shell', () => {
  it('rejects calls and subscriptions with a readable error', async () => {
    await expect(invoke('plugin:app|version')).rejects.toThrow(BridgeUnavailableError);
    await expect(invoke('plugin:app|version')).rejects.toThrow(/__KORVEL_IPC__ is missing.*"plugin:app\|version" cannot run/);
    await expect(listen('korvel://scan-progress', () => {})).rejects.toThrow(/korvel:\/\/scan-progress/);
  });
});

describe('bridge envelopes', () => {
  it('sends the arguments as JSON text and resolves with the ok value', async () => {
    const shell = installFakeShell(() => '{"ok":"1.1.6"}');
    await expect(getAppVersion()).resolves.toBe('1.1.6');
    await setWindowTheme('light');
    expect(shell.calls).toEqual([
      { cmd: 'plugin:app|version', args: {} },
      { cmd: 'plugin:window|set_theme', args: { theme: 'light' } },
    ]);
  });

  it('rejects with the err value exactly as the native side sent it', async () => {
    installFakeShell(() => '{"err":{"kind":"io","message":"Không đọc được tệp"}}');
    await expect(invoke('korvel_read_metadata', { paths: ['/a.mp4'] })).rejects.toEqual({
      kind: 'io',
      message: 'Không đọc được tệp',
    });
  });

  it.each(['not json', '{"result":1}', '[1]', 'null', '"ok"'])('rejects a reply that is no envelope: %s', async (reply) => {
    installFakeShell(() => reply);
    await expect(invoke('plugin:app|version')).rejects.toThrow(/not an \{"ok"\} or \{"err"\} envelope/);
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
    const unlisten = await listen<{ count: number }>('korvel://scan-progress', (p) => seen.push(p.count));
    shell.emit('korvel://scan-progress', { count: 1 });
    unlisten();
    shell.emit('korvel://scan-progress', { count: 2 });
    expect(seen).toEqual([1]);
  });
});

describe('native commands', () => {
  it('send the argument keys the native side reads', async () => {
    const shell = installFakeShell((call) =>
      JSON.stringify({ ok: call.cmd === 'korvel_read_metadata' ? [] : call.cmd === 'plugin:dialog|open' ? '/v/a.mp4' : null }),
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
  });
});
