import { describe, expect, it } from 'vitest';
import { readRecord } from '../../test/records';
import { fieldOrder } from './fieldDefs';
import { currentSingleValue, editorStore, formFromOriginals } from './editorStore';
import { emptyForm, recordToForm } from './formRules';

const load = (...records: ReturnType<typeof readRecord>[]) => editorStore.getState().loadFromSelection(records);

describe('loadFromSelection', () => {
  it('keeps every file as read and drafts the values they share', () => {
    load(
      readRecord('/v/a.mp4', { title: 'Clip ', rating: 3, genre: 'Pop' }),
      readRecord('/v/b.mp4', { title: 'Clip', genre: 'Rock' }),
    );
    const s = editorStore.getState();
    expect(s.draftForPaths).toEqual(['/v/a.mp4', '/v/b.mp4']);
    expect(s.originals.get('/v/b.mp4')?.genre).toBe('Rock');
    // Common after trimming, drafted as the first file had it.
    expect(s.draft.title).toBe('Clip ');
    expect(s.commonFields.has('title')).toBe(true);
    expect(s.draft.rating).toBeNull();
    expect(s.commonFields.has('rating')).toBe(false);
    expect(s.draft.genre).toBe('');
    expect(s.commonFields.has('subtitle')).toBe(true);
  });

  it('starts the form over and keeps the selection', () => {
    const s = editorStore.getState();
    load(readRecord('/v/a.mp4'));
    s.selectProperty('title');
    s.broadcastToFields(['year'], '26');
    expect(editorStore.getState().validationErrors).toHaveProperty('year');
    load(readRecord('/v/a.mp4'), readRecord('/v/c.mp4'));
    const after = editorStore.getState();
    expect(after.touched.size).toBe(0);
    expect(after.validationErrors).toEqual({});
    expect(after.draft.year).toBe('');
    expect(after.activeField).toBe('title');
  });

  it('with no records empties the form with every field common', () => {
    load(readRecord('/v/a.mp4', { title: 'A' }));
    load();
    const s = editorStore.getState();
    expect(s.originals.size).toBe(0);
    expect(s.draft).toEqual(emptyForm);
    expect([...s.commonFields]).toEqual(fieldOrder);
  });

  it('over a list that grows at its end, a batch at a time, equals a load of the whole list', () => {
    const files = [
      readRecord('/v/a.mp4', { title: 'Clip ', rating: 3, genre: 'Pop' }),
      readRecord('/v/b.mp4', { title: 'Clip', rating: 3, genre: 'Pop', year: '2024' }),
      readRecord('/v/c.mp4', { title: ' Clip', rating: 3, genre: 'Pop' }),
      readRecord('/v/d.mp4', { title: 'Clip', genre: 'Pop' }),
      // A repeated path: its values replace the first ones, as in a load of the whole list.
      readRecord('/v/b.mp4', { title: 'Other', rating: 3, genre: 'Pop' }),
    ];
    const shape = (form: Pick<ReturnType<typeof formFromOriginals>, 'originals' | 'commonFields'>) => ({
      ...form,
      originals: [...form.originals],
      commonFields: [...form.commonFields].sort(),
    });
    for (const grown of [1, 2, 3, 4, 5]) {
      const records = files.slice(0, grown);
      load(...records);
      const whole = formFromOriginals(
        records.map((r) => r.path),
        new Map(records.map((r) => [r.path, recordToForm(r)])),
      );
      expect(shape(editorStore.getState())).toMatchObject(shape(whole));
    }
    const s = editorStore.getState();
    expect(s.draft.title).toBe('');
    expect(s.commonFields.has('genre')).toBe(true);
    expect(s.commonFields.has('rating')).toBe(false);
  });

  it('is parked while a save runs', () => {
    load(readRecord('/v/a.mp4', { title: 'A' }));
    editorStore.setState({ saveState: 'saving' });
    const next = [readRecord('/v/b.mp4')];
    editorStore.getState().loadFromSelection(next);
    const s = editorStore.getState();
    expect(s.pendingSelection).toBe(next);
    expect(s.draftForPaths).toEqual(['/v/a.mp4']);
  });
});

describe('broadcastToFields', () => {
  it('touches the fields, puts the value in and validates', () => {
    load(readRecord('/v/a.mp4'));
    const s = editorStore.getState();
    s.broadcastToFields(['year', 'beats_per_minute'], '2026');
    expect(editorStore.getState().draft).toMatchObject({ year: '2026', beats_per_minute: '2026' });
    expect([...editorStore.getState().touched]).toEqual(['year', 'beats_per_minute']);
    expect(editorStore.getState().validationErrors).toEqual({});
    s.broadcastToFields(['rating'], 4);
    s.broadcastToFields(['title'], undefined);
    expect(editorStore.getState().draft).toMatchObject({ rating: 4, title: '' });
    s.broadcastToFields(['rating'], undefined);
    expect(editorStore.getState().draft.rating).toBeNull();
  });

  it('with no fields changes nothing', () => {
    const before = editorStore.getState();
    before.broadcastToFields([], 'x');
    expect(editorStore.getState()).toBe(before);
  });
});

describe('selection and reset', () => {
  it('a property and a group exclude each other; reset clears both and the form', () => {
    const s = editorStore.getState();
    s.selectGroup('g1');
    expect(editorStore.getState()).toMatchObject({ selectionMode: 'group', activeGroupId: 'g1', activeField: null });
    s.selectProperty('genre');
    expect(editorStore.getState()).toMatchObject({ selectionMode: 'property', activeGroupId: null, activeField: 'genre' });
    load(readRecord('/v/a.mp4', { title: 'A' }));
    editorStore.setState({ saveState: 'done' });
    s.reset();
    expect(editorStore.getState()).toMatchObject({ selectionMode: null, activeField: null, activeGroupId: null, saveState: 'done' });
    expect(editorStore.getState().originals.size).toBe(0);
  });
});

describe('currentSingleValue', () => {
  it('gives the value only with exactly one file loaded', () => {
    expect(currentSingleValue('title')).toBe('');
    expect(currentSingleValue('rating')).toBeNull();
    load(readRecord('/v/a.mp4', { title: 'Clip', rating: 2 }));
    expect(currentSingleValue('title')).toBe('Clip');
    expect(currentSingleValue('rating')).toBe(2);
    load(readRecord('/v/a.mp4', { title: 'Clip' }), readRecord('/v/b.mp4', { title: 'Clip' }));
    expect(currentSingleValue('title')).toBe('');
  });
});
