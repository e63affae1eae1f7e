import { describe, expect, it } from 'vitest';
import { createSaveOptionsStore, outputMode, SAVE_OPTIONS_STORAGE_KEY } from './saveOptionsStore';

const stored = () => JSON.parse(window.localStorage.getItem(SAVE_OPTIONS_STORAGE_KEY) ?? 'null');

describe('saveOptionsStore', () => {
  it('stores every change at once and reset brings the defaults back', () => {
    const store = createSaveOptionsStore();
    expect(store.getState()).toMatchObject({ output: 'overwrite', copySuffix: '-edited', rename: 'none', slugCase: 'lower' });
    store.getState().setOutput('copy');
    store.getState().setCopySuffix('-v2');
    store.getState().setRename('fromTitle');
    store.getState().setSlugCase('upper');
    expect(stored()).toEqual({
      state: { output: 'copy', copySuffix: '-v2', rename: 'fromTitle', slugCase: 'upper' },
      version: 0,
    });
    expect(createSaveOptionsStore().getState()).toMatchObject({ output: 'copy', copySuffix: '-v2', slugCase: 'upper' });
    store.getState().reset();
    expect(stored().state).toEqual({ output: 'overwrite', copySuffix: '-edited', rename: 'none', slugCase: 'lower' });
  });

  it('keeps the default of an option whose stored value it does not know', () => {
    window.localStorage.setItem(
      SAVE_OPTIONS_STORAGE_KEY,
      JSON.stringify({ state: { output: 'elsewhere', copySuffix: '', rename: 'fromName', slugCase: 7 }, version: 0 }),
    );
    expect(createSaveOptionsStore().getState()).toMatchObject({
      output: 'overwrite',
      copySuffix: '',
      rename: 'fromName',
      slugCase: 'lower',
    });
  });

  it('an empty suffix writes the copy with "-edited"', () => {
    expect(outputMode({ output: 'copy', copySuffix: '' })).toEqual({ kind: 'copy', suffix: '-edited' });
    expect(outputMode({ output: 'copy', copySuffix: '_x' })).toEqual({ kind: 'copy', suffix: '_x' });
    expect(outputMode({ output: 'overwrite', copySuffix: '_x' })).toEqual({ kind: 'overwrite' });
  });
});
