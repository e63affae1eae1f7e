import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReadRecord } from '../../kit/records';
import { editorStore } from '../form';
import { filesStore } from '../files';
import { useFormFollowsList } from './useFormFollowsList';

let renders = 0;
function Host() {
  renders++;
  useFormFollowsList();
  return null;
}

const files = [{ path: '/v/a.mp4' }, { path: '/v/b.mp4' }] as unknown as ReadRecord[];

describe('useFormFollowsList', () => {
  afterEach(() => vi.restoreAllMocks());

  it('loads the listed files into the form as the list changes, again when a save changes state, without drawing its host again', async () => {
    const initial = filesStore.getState();
    const load = vi.fn();
    const reset = vi.fn();
    editorStore.setState({ loadFromSelection: load, reset, saveState: 'idle' });
    filesStore.setState({ files: [] });
    renders = 0;
    const view = render(<Host />);
    expect(reset).toHaveBeenCalledTimes(1); // an empty list empties the form

    const drawn = renders;
    await act(async () => {
      filesStore.setState({ files: files.slice(0, 1) });
      await Promise.resolve();
    });
    expect(load).toHaveBeenLastCalledWith(files.slice(0, 1));
    // Changes in one go load the form once, with the last list.
    await act(async () => {
      filesStore.setState({ files: [] });
      filesStore.setState({ files });
      await Promise.resolve();
    });
    expect(load).toHaveBeenCalledTimes(2);
    expect(load).toHaveBeenLastCalledWith(files);
    expect(reset).toHaveBeenCalledTimes(1);
    const loads = load.mock.calls.length;

    for (const saveState of ['saving', 'done', 'idle'] as const) {
      await act(async () => {
        editorStore.setState({ saveState });
        await Promise.resolve();
      });
    }
    expect(load.mock.calls.length).toBe(loads + 3);
    expect(load).toHaveBeenLastCalledWith(files);
    expect(renders).toBe(drawn);

    // Gone with its host: a later save does not touch the form.
    view.unmount();
    editorStore.setState({ saveState: 'saving' });
    await Promise.resolve();
    expect(load.mock.calls.length).toBe(loads + 3);
    filesStore.setState({ files: initial.files });
  });
});
