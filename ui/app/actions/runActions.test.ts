import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../kit/controls/toast';
import { localeStore } from '../../kit/i18n/localeStore';
import type { MetadataEdit, WriteResult } from '../../kit/records';
import { installFakeShell, type ShellCall } from '../../test/fakeShell';
import { readRecord } from '../../test/records';
import { filesStore } from '../files';
import type { ActionGroup } from './actionRules';
import { buildEditsInSlices, runActions } from './runActions';

const group: ActionGroup = {
  id: 'g',
  name: 'Number them',
  actions: [{ type: 'set', field: 'title', value: '%filename% - %counter:01%' }],
};

function result(path: string, status: WriteResult['status']): WriteResult {
  return { path, final_path: path, status, fallback_level: status === 'Fallback' ? 'L3' : 'None', normalized: false,
    normalize_duration_ms: null, sidecar_path: null, backup_path: null, error: status === 'Failed' ? 'no' : null };
}

function shell(statuses: Record<string, WriteResult['status']> = {}, writeFails?: unknown, readFails = false) {
  const onDisk = new Map<string, string>();
  return installFakeShell((call: ShellCall) => {
    const args = call.args as { edits?: MetadataEdit[]; paths?: string[] };
    if (call.cmd === 'korvel_write_metadata') {
      if (writeFails) return JSON.stringify({ err: writeFails });
      return JSON.stringify({
        ok: args.edits!.map((edit) => {
          onDisk.set(edit.path, String(edit.set.title));
          return result(edit.path, statuses[edit.path] ?? 'Ok');
        }),
      });
    }
    if (call.cmd === 'korvel_read_metadata') {
      if (readFails) return JSON.stringify({ err: { kind: 'io', message: 'gone' } });
      return JSON.stringify({ ok: args.paths!.map((p) => readRecord(p, { title: onDisk.get(p) ?? null })) });
    }
    return JSON.stringify({ ok: null });
  });
}

const list = (...names: string[]) => names.map((n) => readRecord(`/v/${n}`));

describe('runActions', () => {
  let info: ReturnType<typeof vi.spyOn>;
  let success: ReturnType<typeof vi.spyOn>;
  let warn: ReturnType<typeof vi.spyOn>;
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    localeStore.getState().setLocale('vi');
    info = vi.spyOn(toast, 'info').mockReturnValue('');
    success = vi.spyOn(toast, 'success').mockReturnValue('');
    warn = vi.spyOn(toast, 'warn').mockReturnValue('');
    error = vi.spyOn(toast, 'error').mockReturnValue('');
    filesStore.setState({ files: list('b.mp4', 'x.mp4', 'a.mp4'), selectedPaths: ['/v/a.mp4', '/v/b.mp4'] });
  });

  it('writes the ticked files in list order in one call, reads them again and reports', async () => {
    const fake = shell();
    const running: boolean[] = [];
    await runActions(group, (r) => running.push(r));
    const writes = fake.calls.filter((c) => c.cmd === 'korvel_write_metadata');
    expect(writes).toEqual([
      {
        cmd: 'korvel_write_metadata',
        args: {
          edits: [
            { path: '/v/b.mp4', set: { title: 'b - 01' }, clear: [] },
            { path: '/v/a.mp4', set: { title: 'a - 02' }, clear: [] },
          ],
          keepBackup: false,
        },
      },
    ]);
    expect(fake.calls.map((c) => c.cmd)).toEqual(['korvel_write_metadata', 'korvel_read_metadata']);
    expect(filesStore.getState().files.map((f) => f.title)).toEqual(['b - 01', null, 'a - 02']);
    expect(running).toEqual([true, false]);
    expect(success).toHaveBeenCalledWith('Đã cập nhật 2 tệp', { title: 'Đã chạy tác vụ "Number them"' });
  });

  it.each([
    [{ '/v/a.mp4': 'Fallback' } as const, 'warn', '1 thành công, 1 dự phòng (ghi tệp phụ)'],
    [{ '/v/a.mp4': 'Fallback', '/v/b.mp4': 'Failed' } as const, 'error', '0 thành công, 1 dự phòng, 1 thất bại'],
  ])('counts fallbacks and failures %j', async (statuses, tone, text) => {
    shell(statuses);
    await runActions(group);
    expect((tone === 'warn' ? warn : error).mock.calls).toEqual([[text, { title: 'Đã chạy tác vụ "Number them"' }]]);
  });

  it('shows the message of a rejected write and reads nothing again', async () => {
    const fake = shell({}, { kind: 'other', message: 'Đường dẫn không được phép' });
    const running: boolean[] = [];
    await runActions(group, (r) => running.push(r));
    expect(error).toHaveBeenCalledWith('Đường dẫn không được phép', { title: 'Không thể chạy tác vụ' });
    expect(fake.calls.map((c) => c.cmd)).toEqual(['korvel_write_metadata']);
    expect(running).toEqual([true, false]);
  });

  it('keeps the old records when the read after the write fails', async () => {
    shell({}, undefined, true);
    const before = filesStore.getState().files;
    await runActions(group);
    expect(filesStore.getState().files).toBe(before);
    expect(success).toHaveBeenCalledTimes(1);
  });

  it('calls nothing when no file changes', async () => {
    const fake = shell();
    const running: boolean[] = [];
    await runActions({ ...group, actions: [{ type: 'case', field: 'title', mode: 'upper' }] }, (r) => running.push(r));
    expect(fake.calls).toEqual([]);
    expect(running).toEqual([]);
    expect(info).toHaveBeenCalledWith('Tác vụ chạy xong nhưng không có thay đổi nào', { title: 'Không có gì để cập nhật' });
  });

  it('builds the same edits in slices as at once', async () => {
    const records = Array.from({ length: 40 }, (_, i) => readRecord(`/v/${i}.mp4`));
    const sliced = await buildEditsInSlices(group, records, 0);
    expect(sliced.map((e) => e.set.title)).toEqual(records.map((_, i) => `${i} - ${String(i + 1).padStart(2, '0')}`));
  });
});
