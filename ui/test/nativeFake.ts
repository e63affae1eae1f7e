// Answers of the native commands for store and screen tests, built on the fake shell.
import type { ScanProgress } from '../kit/records';
import { installFakeShell, type ShellCall } from './fakeShell';
import { readRecord } from './records';

export interface NativeFake {
  /** Tags or read errors by path. */
  records?: Record<string, Parameters<typeof readRecord>[1]>;
  /** Files a scan finds, by folder. */
  folders?: Record<string, string[]>;
  /** Progress events a scan sends before it answers. */
  progress?: ScanProgress[];
  /** A command that answers with this error. */
  fail?: Record<string, unknown>;
  /** Commands that wait until `release` is called. */
  hold?: string[];
  dialog?: (string | string[] | null)[];
}

const ok = (value: unknown) => JSON.stringify({ ok: value });

export function installNative(fake: NativeFake = {}) {
  const waiting: (() => void)[] = [];
  const held = new Set(fake.hold ?? []);
  const dialog = [...(fake.dialog ?? [])];
  const answer = async (call: ShellCall): Promise<string> => {
    if (held.has(call.cmd)) await new Promise<void>((resolve) => waiting.push(resolve));
    const failure = fake.fail?.[call.cmd];
    if (failure !== undefined) return JSON.stringify({ err: failure });
    const args = call.args as Record<string, unknown>;
    switch (call.cmd) {
      case 'korvel_read_metadata':
        return ok((args.paths as string[]).map((p) => readRecord(p, fake.records?.[p])));
      case 'korvel_scan_folder': {
        const files = fake.folders?.[String(args.root)] ?? [];
        for (const p of fake.progress ?? []) shell.emit('korvel://scan-progress', p);
        return ok({ root: args.root, recursive: args.recursive, files, total: files.length, errors: 0 });
      }
      case 'plugin:dialog|open':
        return ok(dialog.shift() ?? null);
      case 'plugin:app|version':
        return ok('1.1.6');
      default:
        return ok(null);
    }
  };
  const shell = installFakeShell(answer);
  return {
    ...shell,
    commands: () => shell.calls.map((c) => c.cmd),
    release() {
      held.clear();
      waiting.splice(0).forEach((resolve) => resolve());
    },
  };
}
