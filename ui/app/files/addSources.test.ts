import { beforeEach, describe, expect, it } from 'vitest';
import { localeStore } from '../../kit/i18n/localeStore';
import { installNative } from '../../test/nativeFake';
import { addDroppedPaths, addFilesFromDialog, addFolderFromDialog } from './addSources';
import { filesStore } from './filesStore';

describe('the dialogs', () => {
  beforeEach(() => localeStore.getState().setLocale('vi'));

  it('asks for MP4 files with the filter and adds what was chosen', async () => {
    const native = installNative({ dialog: [['/v/a.mp4', '/v/b.m4v'], null] });
    await addFilesFromDialog();
    expect(native.calls[0]).toEqual({
      cmd: 'plugin:dialog|open',
      args: {
        title: 'Chọn tệp video',
        multiple: true,
        directory: false,
        filters: [{ name: 'Video MP4', extensions: ['mp4', 'm4v', 'mov', 'm4b'] }],
      },
    });
    expect(filesStore.getState().files.map((f) => f.path)).toEqual(['/v/a.mp4', '/v/b.m4v']);
    // Cancelled: nothing more than the dialog.
    await addFilesFromDialog();
    expect(native.commands().slice(3)).toEqual(['plugin:dialog|open']);
  });

  it('asks for one folder and scans it with everything below', async () => {
    const native = installNative({ dialog: ['/v'], folders: { '/v': ['/v/a.mp4'] } });
    await addFolderFromDialog();
    expect(native.calls.slice(0, 2)).toEqual([
      { cmd: 'plugin:dialog|open', args: { title: 'Chọn thư mục chứa video', multiple: false, directory: true, filters: [] } },
      { cmd: 'korvel_scan_folder', args: { root: '/v', recursive: true } },
    ]);
  });

  it('opens no dialog while a load runs', async () => {
    const native = installNative();
    filesStore.setState({ scanState: { phase: 'reading', progress: null, totalFound: 1 } });
    await addFilesFromDialog();
    await addFolderFromDialog();
    expect(native.calls).toEqual([]);
  });
});

describe('addDroppedPaths', () => {
  it('adds the files first, then scans each folder in the dropped order', async () => {
    const native = installNative({ folders: { '/d/Videos': ['/d/Videos/x.mp4'], '/d/notes.backup': ['/d/notes.backup/y.mov'] } });
    await addDroppedPaths(['/d/Videos', '/d/clip.MOV', '/d/notes.backup']);
    expect(native.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['korvel_trust_paths', { paths: ['/d/clip.MOV'] }],
      ['korvel_read_metadata', { paths: ['/d/clip.MOV'] }],
      ['korvel_scan_folder', { root: '/d/Videos', recursive: true }],
      ['korvel_read_metadata', { paths: ['/d/Videos/x.mp4'] }],
      ['korvel_scan_folder', { root: '/d/notes.backup', recursive: true }],
      ['korvel_read_metadata', { paths: ['/d/notes.backup/y.mov'] }],
    ]);
    expect(filesStore.getState().files.map((f) => f.path)).toEqual(['/d/clip.MOV', '/d/Videos/x.mp4', '/d/notes.backup/y.mov']);
  });

  it('adds nothing while another load runs', async () => {
    const native = installNative();
    filesStore.setState({ scanState: { phase: 'scanning', progress: null, totalFound: 0 } });
    await addDroppedPaths(['/d/a.mp4', '/d/Videos']);
    expect(native.calls).toEqual([]);
  });
});
