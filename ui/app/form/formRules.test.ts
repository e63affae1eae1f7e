import { describe, expect, it } from 'vitest';
import type { FieldName } from '../../kit/records';
import { readRecord } from '../../test/records';
import { fieldOrder } from './fieldDefs';
import {
  buildEdit,
  emptyForm,
  formatPair,
  hasValue,
  isCommonValue,
  parsePair,
  recordToForm,
  validateForm,
  type FormValues,
} from './formRules';

const form = (values: Partial<FormValues>): FormValues => ({ ...emptyForm, ...values });
const touched = (...fields: FieldName[]) => new Set<FieldName>(fields);

describe('recordToForm and formatPair', () => {
  it('turns every kind of tag into its form text', () => {
    const values = recordToForm(
      readRecord('/v/a.mp4', {
        title: ' Clip ',
        rating: 3,
        tags: ['a', 'b c'],
        part_of_set: { disc: 2, total: 4 },
        beats_per_minute: 120,
      }),
    );
    expect(values).toMatchObject({ title: ' Clip ', rating: 3, tags: 'a, b c', part_of_set: '2/4', beats_per_minute: '120', genre: '' });
    expect(recordToForm(readRecord('/v/b.mp4'))).toEqual(emptyForm);
  });

  it.each([
    [null, ''],
    [{ disc: 3, total: 0 }, '3'],
    [{ disc: 3, total: 8 }, '3/8'],
    [{ disc: 0, total: 0 }, '0'],
  ])('formats %j as %j', (pair, text) => {
    expect(formatPair(pair)).toBe(text);
  });
});

describe('parsePair', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['3', { disc: 3, total: 0 }],
    [' 3 / 8 ', { disc: 3, total: 8 }],
    ['3/8/9', { disc: 3, total: 8 }],
    ['3a/8b', { disc: 3, total: 8 }],
    ['+3', { disc: 3, total: 0 }],
    ['-1', null],
    ['3/-2', null],
    ['x/8', null],
    ['3/', null],
    ['/8', null],
    ['70000/1', { disc: 70000, total: 1 }],
  ])('%j reads as %j', (text, pair) => {
    expect(parsePair(text)).toEqual(pair);
  });
});

describe('isCommonValue', () => {
  it.each<[string, FieldName, Partial<FormValues>[], boolean]>([
    ['no forms', 'title', [], true],
    ['one form', 'rating', [{ rating: 2 }], true],
    ['titles differing only by blanks', 'title', [{ title: 'Clip ' }, { title: 'Clip' }], true],
    ['different titles', 'title', [{ title: 'A' }, { title: 'B' }], false],
    ['ratings 3 and none', 'rating', [{ rating: 3 }, { rating: null }], false],
    ['no rating twice', 'rating', [{}, {}], true],
    ['rating 0 and none', 'rating', [{ rating: 0 }, {}], false],
  ])('%s', (_, field, forms, common) => {
    expect(isCommonValue(field, forms.map(form))).toBe(common);
  });
});

describe('hasValue', () => {
  it.each<[string | number | null, boolean]>([
    [null, false],
    ['', false],
    ['  ', false],
    ['x', true],
    [0, false],
    [1, true],
  ])('%j → %s', (value, expected) => {
    expect(hasValue(value)).toBe(expected);
  });
});

describe('buildEdit', () => {
  const path = '/v/a.mp4';
  it.each<[string, Partial<FormValues>, Partial<FormValues>, FieldName[], ReturnType<typeof buildEdit>]>([
    // rating
    ['rating 0 over none clears it', { rating: 0 }, {}, ['rating'], { path, set: {}, clear: ['rating'] }],
    ['rating 4 over 4 changes nothing', { rating: 4 }, { rating: 4 }, ['rating'], null],
    ['rating null over 3 clears it', { rating: null }, { rating: 3 }, ['rating'], { path, set: {}, clear: ['rating'] }],
    ['rating 5 over 2 sets it', { rating: 5 }, { rating: 2 }, ['rating'], { path, set: { rating: 5 }, clear: [] }],
    // tags
    ['tags in another order change nothing', { tags: 'a, b' }, { tags: 'b,a' }, ['tags'], null],
    ['a trailing comma and blanks change nothing', { tags: ' a , b, ' }, { tags: 'a, b' }, ['tags'], null],
    ['repeated tags are a change', { tags: 'a, a' }, { tags: 'a' }, ['tags'], { path, set: { tags: ['a', 'a'] }, clear: [] }],
    ['an empty tag list clears tags', { tags: '' }, { tags: 'a, b' }, ['tags'], { path, set: {}, clear: ['tags'] }],
    ['new tags keep the draft order', { tags: 'z, y' }, {}, ['tags'], { path, set: { tags: ['z', 'y'] }, clear: [] }],
    // part_of_set
    ['3 over 3/0 changes nothing', { part_of_set: '3' }, { part_of_set: '3/0' }, ['part_of_set'], null],
    ['3/8 over nothing sets it', { part_of_set: '3/8' }, {}, ['part_of_set'], { path, set: { part_of_set: { disc: 3, total: 8 } }, clear: [] }],
    ['nothing over 2/4 clears it', { part_of_set: '' }, { part_of_set: '2/4' }, ['part_of_set'], { path, set: {}, clear: ['part_of_set'] }],
    ['3/8/9 is 3/8', { part_of_set: '3/8/9' }, { part_of_set: '3/8' }, ['part_of_set'], null],
    // beats_per_minute
    ['digits then letters write the digits', { beats_per_minute: '128bpm' }, {}, ['beats_per_minute'], { path, set: { beats_per_minute: 128 }, clear: [] }],
    ['70000 writes nothing', { beats_per_minute: '70000' }, { beats_per_minute: '90' }, ['beats_per_minute'], null],
    ['empty over empty changes nothing', { beats_per_minute: ' ' }, {}, ['beats_per_minute'], null],
    ['empty over 90 clears it', { beats_per_minute: '' }, { beats_per_minute: '90' }, ['beats_per_minute'], { path, set: {}, clear: ['beats_per_minute'] }],
    ['the same number changes nothing', { beats_per_minute: '090' }, { beats_per_minute: '90' }, ['beats_per_minute'], null],
    ['0 over nothing sets 0', { beats_per_minute: '0' }, {}, ['beats_per_minute'], { path, set: { beats_per_minute: 0 }, clear: [] }],
    // text fields
    ['a text equal after trimming changes nothing', { title: ' Clip ' }, { title: 'Clip' }, ['title'], null],
    ['a new text is set trimmed', { title: ' New ' }, { title: 'Old' }, ['title'], { path, set: { title: 'New' }, clear: [] }],
    ['an emptied text is cleared', { genre: '  ' }, { genre: 'Pop' }, ['genre'], { path, set: {}, clear: ['genre'] }],
    // touched
    ['untouched differences are no edit', { title: 'New', rating: 5 }, { title: 'Old' }, [], null],
  ])('%s', (_, draft, original, fields, expected) => {
    expect(buildEdit(path, form(draft), form(original), touched(...fields))).toEqual(expected);
  });

  it('lists set and clear in the fixed field order', () => {
    const draft = form({ title: 'T', year: '2026', rating: 0, beats_per_minute: '', tags: 'x', part_of_set: '1/2', initial_key: 'Am', mood: '' });
    const original = form({ rating: 3, beats_per_minute: '80', mood: 'calm' });
    const edit = buildEdit(path, draft, original, touched(...fieldOrder));
    expect(Object.keys(edit!.set)).toEqual(['tags', 'part_of_set', 'title', 'year', 'initial_key']);
    expect(edit!.clear).toEqual(['rating', 'beats_per_minute', 'mood']);
  });
});

describe('validateForm', () => {
  it.each<[string, Partial<FormValues>, FieldName[], FieldName[]]>([
    ['four digits', { year: '2026' }, ['year'], []],
    ['a full date', { year: '2026-05-21' }, ['year'], []],
    ['a date and a time', { year: '2026-05-21T10:00:00Z' }, ['year'], []],
    ['two digits', { year: '26' }, ['year'], ['year']],
    ['year and month with a slash', { year: '2026/05' }, ['year'], ['year']],
    ['five digits', { year: '20260' }, ['year'], ['year']],
    ['an untouched bad year', { year: '26' }, [], []],
    ['blank values', { year: ' ', beats_per_minute: '', part_of_set: ' ' }, ['year', 'beats_per_minute', 'part_of_set'], []],
    ['bpm with trailing letters', { beats_per_minute: '120 bpm' }, ['beats_per_minute'], []],
    ['bpm 65535', { beats_per_minute: '65535' }, ['beats_per_minute'], []],
    ['bpm 70000', { beats_per_minute: '70000' }, ['beats_per_minute'], ['beats_per_minute']],
    ['bpm negative', { beats_per_minute: '-1' }, ['beats_per_minute'], ['beats_per_minute']],
    ['bpm letters', { beats_per_minute: 'fast' }, ['beats_per_minute'], ['beats_per_minute']],
    ['a pair without digits', { part_of_set: 'a/2' }, ['part_of_set'], ['part_of_set']],
    ['a good pair', { part_of_set: '1/2' }, ['part_of_set'], []],
  ])('%s', (_, draft, fields, invalid) => {
    expect(Object.keys(validateForm(form(draft), touched(...fields))).sort()).toEqual([...invalid].sort());
  });
});
