import { act } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { MetadataEdit, ReadRecord, WriteProgress, WriteResult } from '../../kit/records';
import { installFakeShell, type ShellCall } from '../../test/fakeShell';
import { readRecord } from '../../test/records';
import { filesStore } from '../files';
import { editorStore } from '../form';
import { saveForm } from './saveFlow';
import { saveOptionsStore } from './saveOptionsStore';
import { INVALID_FORM_ERROR } from './saveRules';

const ok = (value: unknown) => JSON.stringify({ ok: value });
const okResult = (path: string, final_path: string | null = null): WriteResult => ({
  path,
  final_path,
  status: 'Ok',
  fallback_level: 'None',
  normalized: false,
  normalize_duration_ms: null,
  sidecar_path: null,
  backup_path: null,
  error: null,
});

interface Disk {
  /** Tags by path, as a read answers them; a rename or write updates them. */
  files: Record<string, Partial<ReadRecord>>;
  /** How the write answers: per edit, or a rejection. */
  write?: (edits: MetadataEdit[], emit: (p: WriteProgress) => void) => readonly unknown[] | { err: unknown };
  readFails?: boolean;
  listenFails?: boolean;
}

/** The shell with a tiny disk behind it; the page's stores are loaded with its files. */
function setUp(disk: Disk, ticked?: string[]) {
  let emit: (p: WriteProgress) => void = () => {};
  const answer = (call: ShellCall) => {
    const args = call.args as Record<string, unknown>;
    if (call.cmd === 'korvel_read_metadata') {
      if (disk.readFails) return JSON.stringify({ err: { kind: 'io', message: 'gone' } });
      return ok((args.paths as string[]).map((p) => readRecord(p, disk.files[p])));
    }
    if (call.cmd === 'korvel_write_metadata') {
      const edits = args.edits as MetadataEdit[];
      const answer = disk.write
        ? disk.write(edits, emit)
        : edits.map((edit, index) => {
            emit({ index, total: edits.length, path: edit.path, status: 'Ok', fallback_level: 'None' });
            return okResult(edit.path);
          });
      return 'err' in answer ? JSON.stringify(answer) : ok(answer);
    }
    return ok(null);
  };
  const shell = installFakeShell(answer);
  emit = (p) => shell.emit('korvel://write-progress', p);
  if (disk.listenFails) {
    window.__KORVEL_IPC__!.listen = () => {
      throw new Error('no events');
    };
  }
  const records = Object.entries(disk.files).map(([path, tags]) => readRecord(path, tags));
  filesStore.setState({ files: records, selectedPaths: ticked ?? records.map((r) => r.path) });
  editorStore.getState().loadFromSelection(records);
  return shell;
}

const writes = (shell: { calls: ShellCall[] }) =>
  shell.calls.filter((c) => c.cmd === 'korvel_write_metadata').map((c) => (c.args as { edits: MetadataEdit[] }).edits);

const save = () => act(() => saveForm());

describe('save', () => {
  it('writes only the changed files and reads them again', async () => {
    const shell = setUp({ files: { '/v/a.mp4': { title: 'A' }, '/v/b.mp4': { title: 'New' }, '/v/c.mp4': {} } });
    editorStore.getState().broadcastToFields(['title'], 'New');
    const results = await save();
    expect(writes(shell)).toEqual([
      [
        { path: '/v/a.mp4', set: { title: 'New' }, clear: [], output: { kind: 'overwrite' }, rename_to: null },
        { path: '/v/c.mp4', set: { title: 'New' }, clear: [], output: { kind: 'overwrite' }, rename_to: null },
      ],
    ]);
    expect(shell.calls.find((c) => c.cmd === 'korvel_write_metadata')?.args).toMatchObject({ keepBackup: false });
    expect(shell.calls.find((c) => c.cmd === 'korvel_write_metadata')?.args).not.toHaveProperty('maxConcurrency');
    expect(results.map((r) => r.status)).toEqual(['Ok', 'Ok']);
    const s = editorStore.getState();
    expect(s.saveState).toBe('done');
    expect(s.saveProgress.map((p) => p.path)).toEqual(['/v/a.mp4', '/v/c.mp4']);
    expect(shell.calls.filter((c) => c.cmd === 'korvel_read_metadata').map((c) => c.args)).toEqual([
      { paths: ['/v/a.mp4', '/v/c.mp4'] },
    ]);
    expect(s.touched.size).toBe(0);
  });

  it('gives nothing and changes nothing without a loaded file or a touched field', async () => {
    const shell = setUp({ files: { '/v/a.mp4': {} } });
    expect(await save()).toEqual([]);
    expect(editorStore.getState().saveState).toBe('idle');
    editorStore.getState().reset();
    editorStore.getState().broadcastToFields(['title'], 'x');
    expect(await save()).toEqual([]);
    expect(editorStore.getState().saveState).toBe('idle');
    expect(writes(shell)).toEqual([]);
  });

  it('refuses every loaded file while a field is invalid, without a native call', async () => {
    const shell = setUp({ files: { '/v/a.mp4': {}, '/v/b.mp4': {} } });
    editorStore.getState().broadcastToFields(['title'], 'ok');
    editorStore.getState().broadcastToFields(['year'], '26');
    const results = await save();
    expect(results).toEqual(
      ['/v/a.mp4', '/v/b.mp4'].map((path) => ({
        path,
        final_path: null,
        status: 'Failed',
        fallback_level: 'None',
        normalized: false,
        normalize_duration_ms: null,
        sidecar_path: null,
        backup_path: null,
        error: INVALID_FORM_ERROR,
      })),
    );
    expect(editorStore.getState()).toMatchObject({ saveState: 'done', saveResults: results, saveProgress: [] });
    expect(shell.calls.map((c) => c.cmd)).toEqual([]);
    // Until the dialog is dismissed a second save gives the same results and sends nothing.
    expect(await save()).toEqual(results);
    expect(shell.calls).toEqual([]);
  });

  it('with nothing to write reports success over no file', async () => {
    const shell = setUp({ files: { '/v/a.mp4': { title: 'Same' } } });
    editorStore.getState().broadcastToFields(['title'], ' Same ');
    expect(await save()).toEqual([]);
    expect(editorStore.getState()).toMatchObject({ saveState: 'done', saveResults: [], saveProgress: [] });
    expect(writes(shell)).toEqual([]);
  });

  it('sends copy mode with "-edited" for an empty suffix and leaves the list as it was', async () => {
    const shell = setUp({
      files: { '/v/a.mp4': { title: 'A' } },
      write: (edits) => edits.map((e) => okResult(e.path, '/v/a-edited.mp4')),
    });
    saveOptionsStore.getState().setOutput('copy');
    saveOptionsStore.getState().setCopySuffix('');
    editorStore.getState().broadcastToFields(['title'], 'B');
    await save();
    expect(writes(shell)[0]![0]!.output).toEqual({ kind: 'copy', suffix: '-edited' });
    expect(filesStore.getState().files.map((f) => f.path)).toEqual(['/v/a.mp4']);
    expect(editorStore.getState().draftForPaths).toEqual(['/v/a.mp4']);
    expect(shell.calls.filter((c) => c.cmd === 'korvel_read_metadata').map((c) => c.args)).toEqual([
      { paths: ['/v/a.mp4'] },
    ]);
  });

  it('renames each file after its own title and keeps its place and tick', async () => {
    const disk: Disk = {
      files: { '/v/one.mp4': { title: 'Sông Hàn' }, '/v/two.mp4': { title: 'x' }, '/v/three.mp4': { title: 'Biển Đông' } },
    };
    disk.write = (edits) =>
      edits.map((e) => {
        const renamed = `/v/${e.rename_to}.mp4`;
        disk.files[renamed] = { ...disk.files[e.path], genre: String(e.set.genre) };
        return okResult(e.path, renamed);
      });
    const shell = setUp(disk, ['/v/three.mp4', '/v/one.mp4']);
    saveOptionsStore.getState().setRename('fromTitle');
    saveOptionsStore.getState().setSlugCase('title');
    // The run loads the ticked files only.
    editorStore.getState().loadFromSelection(filesStore.getState().files.filter((f) => f.path !== '/v/two.mp4'));
    editorStore.getState().broadcastToFields(['genre'], 'Travel');
    await save();
    expect(writes(shell)[0]!.map((e) => e.rename_to)).toEqual(['Song-Han', 'Bien-Dong']);
    expect(filesStore.getState().files.map((f) => [f.path, f.genre])).toEqual([
      ['/v/Song-Han.mp4', 'Travel'],
      ['/v/two.mp4', null],
      ['/v/Bien-Dong.mp4', 'Travel'],
    ]);
    expect(filesStore.getState().selectedPaths).toEqual(['/v/Bien-Dong.mp4', '/v/Song-Han.mp4']);
    const s = editorStore.getState();
    expect(s.draftForPaths).toEqual(['/v/Song-Han.mp4', '/v/Bien-Dong.mp4']);
    expect([...s.originals.keys()].sort()).toEqual(['/v/Bien-Dong.mp4', '/v/Song-Han.mp4']);
    expect(s.draft.genre).toBe('Travel');
    expect(s.commonFields.has('title')).toBe(false);
  });

  it('keeps one row per progress payload even when one arrives twice', async () => {
    setUp({
      files: { '/v/a.mp4': {}, '/v/b.mp4': {} },
      write: (edits, emit) => {
        const p = (index: number): WriteProgress => ({ index, total: 2, path: edits[index]!.path, status: 'Ok', fallback_level: 'None' });
        emit(p(1));
        emit(p(1));
        emit(p(0));
        return edits.map((e) => okResult(e.path));
      },
    });
    editorStore.getState().broadcastToFields(['title'], 'T');
    await save();
    expect(editorStore.getState().saveProgress.map((p) => p.index)).toEqual([1, 0]);
  });

  it('reports a rejected write for every edit and does not read the files again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = setUp({
      files: { '/v/a.mp4': {}, '/v/b.mp4': {} },
      write: () => ({ err: { kind: 'other', message: 'Đường dẫn nằm ngoài thư mục đã mở: /v/a.mp4' } }),
    });
    editorStore.getState().broadcastToFields(['title'], 'T');
    const results = await save();
    expect(results.map((r) => [r.path, r.status, r.error])).toEqual([
      ['/v/a.mp4', 'Failed', 'Đường dẫn nằm ngoài thư mục đã mở: /v/a.mp4'],
      ['/v/b.mp4', 'Failed', 'Đường dẫn nằm ngoài thư mục đã mở: /v/a.mp4'],
    ]);
    expect(error).toHaveBeenCalledWith('[korvel] write IPC rejected', expect.anything());
    expect(shell.calls.some((c) => c.cmd === 'korvel_read_metadata')).toBe(false);
    expect(editorStore.getState().saveState).toBe('done');
    expect(editorStore.getState().touched.size).toBe(1); // the form keeps the unsaved value
  });

  it('reports a write answer that does not fit for every edit, as a rejected write', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = setUp({
      files: { '/v/a.mp4': {}, '/v/b.mp4': {} },
      write: (edits) => edits.map((edit) => ({ ...okResult(edit.path), status: 'Saved' })),
    });
    editorStore.getState().broadcastToFields(['title'], 'T');
    const results = await save();
    const text =
      `the shell's answer to "korvel_write_metadata" is malformed: ` +
      '[0].status: Invalid option: expected one of "Ok"|"Fallback"|"Failed"; ' +
      '[1].status: Invalid option: expected one of "Ok"|"Fallback"|"Failed"';
    expect(results.map((r) => [r.path, r.status, r.error])).toEqual([
      ['/v/a.mp4', 'Failed', text],
      ['/v/b.mp4', 'Failed', text],
    ]);
    expect(error).toHaveBeenCalledWith('[korvel] write IPC rejected', expect.anything());
    expect(shell.calls.some((c) => c.cmd === 'korvel_read_metadata')).toBe(false);
  });

  it('fails every edit when the progress cannot be followed', async () => {
    const shell = setUp({ files: { '/v/a.mp4': {} }, listenFails: true });
    editorStore.getState().broadcastToFields(['title'], 'T');
    const results = await save();
    expect(results.map((r) => r.error)).toEqual(['Không đăng ký được tiến trình lưu: no events']);
    expect(writes(shell)).toEqual([]);
    expect(editorStore.getState().saveState).toBe('done');
  });

  it('keeps the results when the read after the write fails', async () => {
    setUp({ files: { '/v/a.mp4': { title: 'A' } }, readFails: true });
    editorStore.getState().broadcastToFields(['title'], 'B');
    const results = await save();
    expect(results.map((r) => r.status)).toEqual(['Ok']);
    expect(filesStore.getState().files[0]!.title).toBe('A');
    expect(editorStore.getState().saveResults).toEqual(results);
  });

  it('parks a load asked for while saving and applies it when the save ends', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const ipcSetUp = setUp({ files: { '/v/a.mp4': {} } });
    const invoke = window.__KORVEL_IPC__!.invoke;
    window.__KORVEL_IPC__!.invoke = async (cmd, args) => {
      if (cmd === 'korvel_write_metadata') await gate;
      return invoke(cmd, args);
    };
    editorStore.getState().broadcastToFields(['title'], 'T');
    const pending = saveForm();
    await vi.waitFor(() => expect(editorStore.getState().saveState).toBe('saving'));
    // A second save meanwhile gives the current results and sends nothing more.
    expect(await saveForm()).toEqual([]);
    editorStore.getState().loadFromSelection([readRecord('/v/z.mp4')]);
    expect(editorStore.getState().pendingSelection).not.toBeNull();
    release();
    await act(() => pending);
    expect(writes(ipcSetUp)).toHaveLength(1);
    expect(editorStore.getState()).toMatchObject({ pendingSelection: null, draftForPaths: ['/v/z.mp4'] });
  });

  it('dismissing the dialog clears the save', async () => {
    setUp({ files: { '/v/a.mp4': {} } });
    editorStore.getState().broadcastToFields(['title'], 'T');
    await save();
    editorStore.getState().dismissSaveDialog();
    expect(editorStore.getState()).toMatchObject({ saveState: 'idle', saveProgress: [], saveResults: [] });
  });
});
