import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../kit/controls/toast';
import { localeStore } from '../../kit/i18n/localeStore';
import type { WriteResult, WriteStatus } from '../../kit/records';
import { readRecord } from '../../test/records';
import { editorStore } from '../form';
import { filesStore } from '../files';
import { saveForm } from '../save';
import { groupsStore, type PropertyGroup } from './groupsStore';
import { runGroups } from './runGroups';

vi.mock('../../kit/controls/toast', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warn: vi.fn() } }));
vi.mock('../save', () => ({ saveForm: vi.fn() }));

const result = (path: string, status: WriteStatus): WriteResult => ({
  path,
  final_path: path,
  status,
  fallback_level: status === 'Fallback' ? 'L1' : 'None',
  normalized: false,
  normalize_duration_ms: null,
  sidecar_path: null,
  backup_path: null,
  error: status === 'Failed' ? 'boom' : null,
});

const group = (id: string, memberIds: PropertyGroup['memberIds'], dataType: PropertyGroup['dataType']): PropertyGroup => ({
  id,
  name: id,
  dataType,
  memberIds,
});

const files = ['/v/a.mp4', '/v/b.mp4', '/v/c.mp4'].map((p) => readRecord(p, { title: 'Old', rating: 3 }));

/** The form at the moment save was called. */
let seen: { paths: readonly string[]; touched: string[]; title: string; rating: number | null; comments: string } | null;

function saveAnswers(answer: () => Promise<WriteResult[]>) {
  const save = vi.fn(async () => {
    const s = editorStore.getState();
    seen = { paths: s.draftForPaths, touched: [...s.touched].sort(), title: s.draft.title, rating: s.draft.rating, comments: s.draft.comments };
    return answer();
  });
  vi.mocked(saveForm).mockImplementation(save);
  return save;
}

beforeEach(() => {
  seen = null;
  localeStore.getState().setLocale('vi');
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  filesStore.setState({ files, selectedPaths: ['/v/c.mp4', '/v/a.mp4'] });
  groupsStore.setState({
    groups: [group('t', ['title', 'comments'], 'text'), group('r', ['rating'], 'stars'), group('e', ['genre'], 'text'), group('n', [], null)],
    draftValues: { t: 'New', r: 0, e: '   ', n: 'x' },
  });
});

describe('runGroups', () => {
  it('loads the ticked files in list order and broadcasts every group with members and a value, 0 stars included', async () => {
    const save = saveAnswers(async () => [result('/v/a.mp4', 'Ok'), result('/v/c.mp4', 'Ok')]);
    await runGroups();
    expect(save).toHaveBeenCalledOnce();
    expect(seen).toEqual({ paths: ['/v/a.mp4', '/v/c.mp4'], touched: ['comments', 'rating', 'title'], title: 'New', rating: 0, comments: 'New' });
    expect(toast.success).toHaveBeenCalledWith('Đã ghi 3 trường vào 2 tệp');
  });

  it.each([
    { statuses: ['Ok', 'Ok', 'Fallback'], kind: 'success', text: 'Đã ghi 3 trường vào 2 tệp' },
    { statuses: [], kind: 'success', text: 'Đã ghi 3 trường vào 0 tệp' },
    { statuses: ['Ok', 'Failed', 'Fallback'], kind: 'error', text: '1 tệp thành công, 1 tệp lỗi' },
    { statuses: ['Failed', 'Failed', 'Fallback'], kind: 'error', text: 'Tất cả 2 tệp đều lỗi' },
  ] as const)('results $statuses give the $kind toast "$text"', async ({ statuses, kind, text }) => {
    saveAnswers(async () => statuses.map((s, i) => result(`/v/${i}.mp4`, s)));
    await runGroups();
    const shown = kind === 'success' ? toast.success : toast.error;
    const other = kind === 'success' ? toast.error : toast.success;
    expect(shown).toHaveBeenCalledWith(text);
    expect(other).not.toHaveBeenCalled();
  });

  it('a rejected save is logged and reported with its text', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    saveAnswers(async () => {
      throw { kind: 'other', message: 'FFmpeg not found' };
    });
    await runGroups();
    expect(log).toHaveBeenCalledWith('[korvel] Run All failed', { kind: 'other', message: 'FFmpeg not found' });
    expect(toast.error).toHaveBeenCalledWith('Không ghi được: FFmpeg not found');
    log.mockRestore();
  });

  it('a second start while a run waits returns at once; afterwards a run starts again', async () => {
    let finish: (r: WriteResult[]) => void = () => undefined;
    const save = saveAnswers(() => new Promise<WriteResult[]>((resolve) => (finish = resolve)));
    const first = runGroups();
    await runGroups();
    expect(save).toHaveBeenCalledOnce();
    finish([]);
    await first;
    const third = runGroups();
    expect(save).toHaveBeenCalledTimes(2);
    finish([]);
    await third;
  });

  it.each([
    { name: 'no ticked file', setup: () => filesStore.setState({ selectedPaths: [] }) },
    { name: 'a save under way', setup: () => editorStore.setState({ saveState: 'saving' }) },
    { name: 'no group with members and a value', setup: () => groupsStore.setState({ draftValues: { e: '', n: 'x' } }) },
    { name: 'ticks of paths no longer listed', setup: () => filesStore.setState({ selectedPaths: ['/v/gone.mp4'] }) },
  ])('does nothing with $name', async ({ setup }) => {
    const save = saveAnswers(async () => []);
    setup();
    const before = editorStore.getState().draftForPaths;
    await runGroups();
    expect(save).not.toHaveBeenCalled();
    expect(editorStore.getState().draftForPaths).toBe(before);
    expect(toast.success).not.toHaveBeenCalled();
  });
});
