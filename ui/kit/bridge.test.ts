import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { BridgeUnavailableError, getAppVersion, invoke, listen, setWindowTheme } from './bridge';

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
