import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { installNative } from '../../test/nativeFake';
import { readRecord } from '../../test/records';
import { filesStore, tickedCount } from './filesStore';

const paths = () => filesStore.getState().files.map((f) => f.path);
const ticks = () => filesStore.getState().selectedPaths;
const list = (...p: string[]) => filesStore.setState({ files: p.map((x) => readRecord(x)), selectedPaths: [...p] });

describe('addFiles', () => {
  it('trusts then reads the new paths, appends them ticked and keeps listed ones in place', async () => {
    const native = installNative({ records: { '/v/c.mp4': { error: 'Lỗi đọc file: gone' } } });
    list('/v/b.mp4');
    filesStore.getState().setSelection([]);
    await filesStore.getState().addFiles(['/v/a.mp4', '/v/b.mp4', '/v/c.mp4', '/v/a.mp4']);
    expect(paths()).toEqual(['/v/b.mp4', '/v/a.mp4', '/v/c.mp4']);
    expect(ticks()).toEqual(['/v/a.mp4', '/v/c.mp4']);
    expect(filesStore.getState().files[2]?.error).toBe('Lỗi đọc file: gone');
    expect(native.calls).toEqual([
      { cmd: 'korvel_trust_paths', args: { paths: ['/v/a.mp4', '/v/c.mp4'] } },
      { cmd: 'korvel_read_metadata', args: { paths: ['/v/a.mp4', '/v/c.mp4'] } },
    ]);
    expect(filesStore.getState().scanState).toBeNull();
  });

  it('shows the reading state until the records arrive', async () => {
    const native = installNative({ hold: ['korvel_read_metadata'] });
    const done = filesStore.getState().addFiles(['/v/a.mp4', '/v/b.mp4']);
    await Promise.resolve();
    expect(filesStore.getState().scanState).toEqual({ phase: 'reading', progress: null, totalFound: 2 });
    // A second load while one runs does nothing.
    await filesStore.getState().addFolder('/v', true);
    native.release();
    await done;
    expect(paths()).toEqual(['/v/a.mp4', '/v/b.mp4']);
    expect(native.commands()).toEqual(['korvel_trust_paths', 'korvel_read_metadata']);
  });

  it('with only listed paths, or none, changes nothing and calls nothing', async () => {
    const native = installNative();
    list('/v/a.mp4');
    filesStore.setState({ lastError: 'old' });
    const before = filesStore.getState();
    await before.addFiles(['/v/a.mp4']);
    await before.addFiles([]);
    expect(filesStore.getState()).toBe(before);
    expect(native.calls).toEqual([]);
  });

  it('a rejected trust or read leaves the list and reports the error text', async () => {
    installNative({ fail: { korvel_trust_paths: { kind: 'io', message: 'Lỗi đọc file: denied' } } });
    list('/v/a.mp4');
    await filesStore.getState().addFiles(['/v/b.mp4']);
    expect(filesStore.getState()).toMatchObject({ lastError: 'Lỗi đọc file: denied', scanState: null });
    expect(paths()).toEqual(['/v/a.mp4']);

    installNative({ fail: { korvel_read_metadata: 'the shell went away' } });
    await filesStore.getState().addFiles(['/v/b.mp4']);
    expect(filesStore.getState().lastError).toBe('the shell went away');
  });

  it('a read answer that does not fit fails the load like a rejected read, saying what does not fit', async () => {
    installFakeShell((call) =>
      JSON.stringify({ ok: call.cmd === 'korvel_read_metadata' ? [{ ...readRecord('/v/b.mp4'), rating: 'five' }] : null }),
    );
    list('/v/a.mp4');
    await filesStore.getState().addFiles(['/v/b.mp4']);
    expect(filesStore.getState()).toMatchObject({
      lastError: `the shell's answer to "korvel_read_metadata" is malformed: [0].rating: Invalid input: expected number, received string`,
      scanState: null,
    });
    expect(paths()).toEqual(['/v/a.mp4']);
  });
});

describe('addFolder', () => {
  const found = Array.from({ length: 120 }, (_, i) => `/v/clip-${String(i).padStart(3, '0')}.mp4`);

  it('reads only the files not listed yet and appends them ticked; no trust call', async () => {
    const native = installNative({
      folders: { '/v': found },
      progress: [
        { count: 1, current_path: found[0]! },
        { count: 120, current_path: found[119]! },
      ],
      hold: ['korvel_read_metadata'],
    });
    list(...found.slice(0, 20));
    const done = filesStore.getState().addFolder('/v', true);
    await Promise.resolve();
    expect(filesStore.getState().scanState?.phase).toBe('scanning');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(filesStore.getState().scanState).toEqual({
      phase: 'reading',
      progress: { count: 120, current_path: found[119] },
      totalFound: 120,
    });
    native.release();
    await done;
    expect(paths()).toEqual(found);
    expect(ticks()).toHaveLength(120);
    expect(native.calls.map((c) => c.cmd)).toEqual(['korvel_scan_folder', 'korvel_read_metadata']);
    expect(native.calls[0]?.args).toEqual({ root: '/v', recursive: true });
    expect((native.calls[1]?.args as { paths: string[] }).paths).toHaveLength(100);
  });

  it('shows the last progress of a burst, once a frame', async () => {
    const native = installNative({ folders: { '/v': found }, hold: ['korvel_scan_folder'] });
    const done = filesStore.getState().addFolder('/v', true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    const shown: number[] = [];
    const unsubscribe = filesStore.subscribe((s) => {
      const count = s.scanState?.progress?.count;
      if (count !== undefined && count !== shown.at(-1)) shown.push(count);
    });
    for (let n = 1; n <= 60; n++) native.emit('korvel://scan-progress', { count: n, current_path: found[n - 1]! });
    expect(shown).toEqual([]);
    // The next frame, or the wait of a window that draws none.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(shown).toEqual([60]);
    native.release();
    await done;
    unsubscribe();
  });

  it('ends its progress subscription whatever happens', async () => {
    const native = installNative({ folders: { '/v': ['/v/a.mp4'] } });
    await filesStore.getState().addFolder('/v', true);
    native.emit('korvel://scan-progress', { count: 9, current_path: '/v/late.mp4' });
    expect(filesStore.getState().scanState).toBeNull();
  });

  it('a scan that finds only listed files ends without a read', async () => {
    const native = installNative({ folders: { '/v': ['/v/a.mp4'] } });
    list('/v/a.mp4');
    await filesStore.getState().addFolder('/v', true);
    expect(native.commands()).toEqual(['korvel_scan_folder']);
    expect(filesStore.getState().scanState).toBeNull();
  });

  it('a rejected scan shows the native message and leaves the list', async () => {
    installNative({ fail: { korvel_scan_folder: { kind: 'other', message: 'Đường dẫn không phải thư mục: /v/a.mp4' } } });
    list('/v/b.mp4');
    await filesStore.getState().addFolder('/v/a.mp4', true);
    expect(filesStore.getState()).toMatchObject({ lastError: 'Đường dẫn không phải thư mục: /v/a.mp4', scanState: null });
    expect(paths()).toEqual(['/v/b.mp4']);
  });

  it('still scans when the progress subscription cannot be made', async () => {
    const native = installNative({ folders: { '/v': ['/v/a.mp4'] } });
    window.__KORVEL_IPC__!.listen = () => {
      throw new Error('no events');
    };
    await filesStore.getState().addFolder('/v', true);
    expect(paths()).toEqual(['/v/a.mp4']);
    expect(native.commands()).toEqual(['korvel_scan_folder', 'korvel_read_metadata']);
  });

  it('clears the last error when the next load starts', async () => {
    installNative({ hold: ['korvel_scan_folder'] });
    filesStore.setState({ lastError: 'old' });
    void filesStore.getState().addFolder('/v', true);
    expect(filesStore.getState().lastError).toBeNull();
  });
});

describe('a long load', () => {
  const found = Array.from({ length: 600 }, (_, i) => `/v/clip-${String(i).padStart(3, '0')}.mp4`);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  /** A scan of /v that finds `found`, and reads that wait until the test answers each call. */
  function heldReads() {
    const reads: { paths: string[]; answer: (refusal?: unknown) => void }[] = [];
    installFakeShell((call) => {
      const args = call.args as { paths: string[] };
      if (call.cmd === 'korvel_scan_folder')
        return JSON.stringify({ ok: { root: '/v', recursive: true, files: found, total: found.length, errors: 0 } });
      if (call.cmd !== 'korvel_read_metadata') return JSON.stringify({ ok: null });
      return new Promise<string>((resolve) =>
        reads.push({
          paths: args.paths,
          answer: (refusal) =>
            resolve(JSON.stringify(refusal === undefined ? { ok: args.paths.map((p) => readRecord(p)) } : { err: refusal })),
        }),
      );
    });
    return reads;
  }

  it('lists the records as they come, in order and ticked, while the load runs', async () => {
    const reads = heldReads();
    list('/v/old.mp4');
    const done = filesStore.getState().addFolder('/v', true);
    await settle();
    expect(reads.map((r) => r.paths.length)).toEqual([250, 250, 100]);
    reads[1]!.answer();
    await settle();
    expect(paths()).toEqual(['/v/old.mp4']);
    reads[0]!.answer();
    // Listed at the next frame, or after a short wait when no frame comes.
    await vi.waitFor(() => expect(paths()).toEqual(['/v/old.mp4', ...found.slice(0, 500)]), { timeout: 5000 });
    expect(ticks()).toEqual(paths());
    expect(filesStore.getState().scanState?.phase).toBe('reading');
    reads[2]!.answer();
    await done;
    expect(paths()).toEqual(['/v/old.mp4', ...found]);
    expect(filesStore.getState().scanState).toBeNull();
  });

  it('a refused read takes out what the load listed; the ticks of the files before it stay as the user left them', async () => {
    const reads = heldReads();
    list('/v/old.mp4');
    const done = filesStore.getState().addFolder('/v', true);
    await settle();
    reads[0]!.answer();
    await settle();
    filesStore.getState().toggleSelected('/v/old.mp4');
    reads[1]!.answer({ kind: 'other', message: 'the window is closed' });
    reads[2]!.answer();
    await done;
    expect(paths()).toEqual(['/v/old.mp4']);
    expect(ticks()).toEqual([]);
    expect(filesStore.getState()).toMatchObject({ lastError: 'the window is closed', scanState: null });
  });
});

describe('ticks and removal', () => {
  it('toggles, ticks all, unticks all and removes', () => {
    list('/a', '/b', '/c');
    const s = filesStore.getState();
    s.toggleSelected('/b');
    expect(ticks()).toEqual(['/a', '/c']);
    s.toggleSelected('/b');
    expect(ticks()).toEqual(['/a', '/c', '/b']);
    s.toggleAllSelected();
    expect(ticks()).toEqual([]);
    s.toggleSelected('/c');
    s.toggleAllSelected();
    expect(ticks()).toEqual(['/a', '/b', '/c']);

    s.setSelection(['/c', '/a']);
    s.removeFile('/c');
    expect(paths()).toEqual(['/a', '/b']);
    expect(ticks()).toEqual(['/a']);
    s.removeSelected();
    expect(paths()).toEqual(['/b']);
    expect(ticks()).toEqual([]);
    const before = filesStore.getState();
    s.removeSelected();
    expect(filesStore.getState()).toBe(before);
  });

  it('tick-all on an empty list stays empty; replaceFile swaps the record of that path', () => {
    filesStore.getState().toggleAllSelected();
    expect(ticks()).toEqual([]);
    list('/a', '/b');
    filesStore.getState().replaceFile(readRecord('/b', { title: 'New' }));
    expect(filesStore.getState().files.map((f) => f.title)).toEqual([null, 'New']);
  });
});

describe('tickedCount', () => {
  it('counts the ticked files that are listed, after every change of either', () => {
    const files = ['/v/a.mp4', '/v/b.mp4', '/v/c.mp4'].map((p) => readRecord(p));
    expect(tickedCount({ files, selectedPaths: ['/v/a.mp4', '/v/gone.mp4', '/v/c.mp4'] })).toBe(2);
    expect(tickedCount({ files: files.slice(1), selectedPaths: ['/v/a.mp4', '/v/c.mp4'] })).toBe(1);
    expect(tickedCount({ files, selectedPaths: [] })).toBe(0);
    list('/v/a.mp4', '/v/b.mp4');
    expect(tickedCount(filesStore.getState())).toBe(2);
    filesStore.getState().toggleSelected('/v/a.mp4');
    expect(tickedCount(filesStore.getState())).toBe(1);
  });
});
