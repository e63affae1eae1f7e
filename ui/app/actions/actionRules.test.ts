import { describe, expect, it } from 'vitest';
import { readRecord } from '../../test/records';
import { emptyForm, type FormValues } from '../form';
import {
  applyCase,
  applyReplace,
  applyTrimPad,
  defaultAction,
  expandTokens,
  runActionGroup,
  runActionsOnFile,
  sanitizeActionGroups,
  writeField,
  type ActionStep,
  type ActionType,
  type TokenContext,
} from './actionRules';

const noon = () => new Date(2026, 4, 21, 12, 0, 0); // 21 May 2026, local time

function context(overrides: Partial<TokenContext> & { form?: Partial<FormValues> } = {}): TokenContext {
  const { form, ...rest } = overrides;
  return { fileName: 'clip.mp4', draft: { ...emptyForm, ...form }, batchIndex: 1, now: noon, ...rest };
}

describe('expandTokens', () => {
  it.each([
    ['plain text', 'no tokens here', {}, 'no tokens here'],
    ['file name and a one-digit counter', '%filename% - %counter:01%', { fileName: 'b.mp4' }, 'b - 01'],
    ['bare counter', '%counter%', { batchIndex: 2 }, '2'],
    ['empty counter argument', '%counter:%', { batchIndex: 3 }, '3'],
    ['counter width capped at 8', '%counter:000000000000%', { batchIndex: 7 }, '00000007'],
    ['only the argument length counts', '%counter:abc%', { batchIndex: 7 }, '007'],
    ['a longer number is not cut', '%counter:01%', { batchIndex: 123 }, '123'],
    ['unknown date form stays', '%date:dd%', {}, '%date:dd%'],
    ['unknown name stays', '%nosuchfield%', {}, '%nosuchfield%'],
    ['double percent', '50%%', {}, '50%'],
    ['no closing sign', '%filename', {}, '%filename'],
    ['text after an unclosed sign', 'a %b', {}, 'a %b'],
    ['names compare in lower case', '%Title%', { form: { title: 'Hi' } }, 'Hi'],
    ['rating digits', '%rating%', { form: { rating: 4 } }, '4'],
    ['no rating', '[%rating%]', {}, '[]'],
    ['hidden file', '%filename%|%ext%', { fileName: '.hidden' }, '.hidden|'],
    ['two dots', '%filename%|%ext%', { fileName: 'clip.final.mp4' }, 'clip.final|mp4'],
    ['trailing dot', '%filename%|%ext%', { fileName: 'clip.' }, 'clip.|'],
    ['extension keeps its case', '%EXT%', { fileName: 'a.MOV' }, 'MOV'],
    ['track from a pair', '%track%', { form: { part_of_set: ' 3 /8' } }, '3'],
    ['track without a pair', '[%track%]', {}, '[]'],
    ['date default', '%date%', {}, '2026-05-21'],
    ['date iso', '%date:ISO%', {}, '2026-05-21'],
    ['date yyyy-mm-dd', '%date:yyyy-mm-dd%', {}, '2026-05-21'],
    ['date yyyy', '%date:yyyy%', {}, '2026'],
    ['date yyyymmdd', '%date:yyyymmdd%', {}, '20260521'],
    ['date yyyy-mm', '%date:yyyy-mm%', {}, '2026-05'],
    ['a field with a colon argument', '%year:x%', { form: { year: '2024' } }, '2024'],
    ['an empty body stays', '%%%', {}, '%%'],
  ] as const)('%s: %j', (_, text, overrides, expected) => {
    expect(expandTokens(text, context(overrides as Partial<TokenContext>))).toBe(expected);
  });

  it('reads the clock at each date token', () => {
    let day = 20;
    const now = () => new Date(2026, 4, day++, 12);
    expect(expandTokens('%date% %date%', context({ now }))).toBe('2026-05-20 2026-05-21');
  });
});

describe('applyReplace', () => {
  it.each([
    ['empty search', 'abc', '', 'x', false, false, 'abc'],
    ['literal, case-sensitive', 'a.a.A', '.', '-', false, true, 'a-a-A'],
    ['literal, case-sensitive, keeps case', 'Aa', 'a', 'b', false, true, 'Ab'],
    ['literal, case-insensitive, "$&" as written', 'Aa', 'a', '$&$&', false, false, '$&$&$&$&'],
    ['literal special characters', 'a(b)*c', '(b)*', '', false, false, 'ac'],
    ['regex "$&"', 'Aa', 'a', '$&$&', true, false, 'AAaa'],
    ['regex group', 'Ep 12', '(\\d+)', '#$1', true, false, 'Ep #12'],
    ['regex named group', 'Ep 12', '(?<n>\\d+)', '[$<n>]', true, true, 'Ep [12]'],
    ['regex "$$"', 'a', 'a', '$$', true, true, '$'],
    ['regex case-sensitive', 'Aa', 'a', 'x', true, true, 'Ax'],
    ['regex in unicode mode', 'Đà Lạt', '\\p{L}+', 'w', true, true, 'w w'],
    ['invalid pattern', 'Ep 12', '(', 'x', true, false, 'Ep 12'],
    ['Vietnamese case-insensitive', 'ĐÀ lạt', 'đà', 'x', false, false, 'x lạt'],
  ] as const)('%s', (_, text, search, replacement, useRegex, caseSensitive, expected) => {
    expect(applyReplace(text, search, replacement, useRegex, caseSensitive)).toBe(expected);
  });
});

describe('applyCase', () => {
  it.each([
    ['upper', 'đà lạt', 'ĐÀ LẠT'],
    ['lower', 'ĐÀ LẠT İ', 'đà lạt i̇'],
    ['title', 'hELLO wORLD', 'HELLO WORLD'],
    ['title', 'đà lạt\tmùa  đông', 'Đà Lạt\tMùa  Đông'],
    ['sentence', 'hello. WORLD', 'Hello. World'],
    ['sentence', 'ĐÂY là? ĐÓ! không.x', 'Đây là? Đó! Không.x'],
    ['sentence', '  leading space. next', '  leading space. Next'],
  ] as const)('%s: %j', (mode, text, expected) => {
    expect(applyCase(text, mode)).toBe(expected);
  });
});

describe('applyTrimPad', () => {
  it.each([
    ['trim', ' \n a b \t', 'trim', 0, '0', 'a b'],
    ['pad left', '7', 'pad_left', 3, '0', '007'],
    ['longer text stays', '1234', 'pad_left', 3, '0', '1234'],
    ['pad right with the first character', 'ab', 'pad_right', 5, '-=', 'ab---'],
    ['empty pad character is "0"', '', 'pad_left', 2, '', '00'],
    ['negative length', 'x', 'pad_left', -4, '0', 'x'],
    ['counts characters, not code units', '😀', 'pad_left', 2, '·', '·😀'],
  ] as const)('%s', (_, text, mode, length, padChar, expected) => {
    expect(applyTrimPad(text, mode, length, padChar)).toBe(expected);
  });
});

describe('writeField', () => {
  it.each([
    ['4 stars', 2, 4],
    [' +3', null, 3],
    ['0', 4, 0],
    ['9', 2, 2],
    ['-1', 2, 2],
    ['x', 2, 2],
    ['', 2, null],
    ['  ', 2, null],
  ] as const)('rating %j over %j gives %j, and the field is touched', (text, before, after) => {
    const run = { draft: { ...emptyForm, rating: before }, touched: new Set<never>() };
    writeField(run, 'rating', text);
    expect(run.draft.rating).toBe(after);
    expect([...run.touched]).toEqual(['rating']);
  });
});

describe('defaultAction', () => {
  it('gives each type its defaults and refuses any other type', () => {
    expect(defaultAction('trim_pad')).toEqual({ type: 'trim_pad', field: 'title', mode: 'trim', length: 0, padChar: '0' });
    expect(defaultAction('copy')).toEqual({ type: 'copy', from: 'title', to: 'subtitle', onlyIfEmpty: false });
    expect(() => defaultAction('rename' as ActionType)).toThrow('defaultAction: unknown action type "rename"');
  });
});

describe('sanitizeActionGroups', () => {
  it('drops what breaks the load rules and keeps every other key', () => {
    expect(sanitizeActionGroups({ groups: [] })).toEqual([]);
    expect(sanitizeActionGroups(null)).toEqual([]);
    const set = { type: 'set', field: 'title', value: 'x' };
    expect(
      sanitizeActionGroups([
        { id: 'a', name: 'Tidy', extra: 1, actions: [set, { type: 'rename' }, null, [], 'set'] },
        { id: 7, name: 'numeric id' },
        { name: 'no id' },
        'text',
        null,
        ['id'],
        { id: 'b', name: 'No steps', actions: 'set' },
        { id: 'c' },
      ]),
    ).toEqual([
      { id: 'a', name: 'Tidy', extra: 1, actions: [set] },
      { id: 'b', name: 'No steps', actions: [] },
      { id: 'c', actions: [] },
    ]);
  });
});

describe('the batch', () => {
  const steps = (...actions: ActionStep[]) => ({ actions });

  it('numbers the ticked files in order and sees earlier steps', () => {
    const group = steps(
      { type: 'set', field: 'title', value: '%filename% - %counter:01%' },
      { type: 'set', field: 'comments', value: '%title% (%year%)' },
    );
    const edits = runActionGroup(group, [
      readRecord('/v/b.mp4', { year: '2024' }),
      readRecord('/v/a.mp4', { title: 'a - 02', comments: 'a - 02 ()' }),
      readRecord('/v/c.mp4'),
    ]);
    expect(edits).toEqual([
      { path: '/v/b.mp4', set: { title: 'b - 01', comments: 'b - 01 (2024)' }, clear: [] },
      { path: '/v/c.mp4', set: { title: 'c - 03', comments: 'c - 03 ()' }, clear: [] },
    ]);
  });

  it('copies only into an empty target with onlyIfEmpty, never onto itself', () => {
    const group = steps({ type: 'copy', from: 'title', to: 'subtitle', onlyIfEmpty: true });
    expect(runActionsOnFile(group, readRecord('/v/a.mp4', { title: 'T', subtitle: 'S' }), 1)).toBeNull();
    expect(runActionsOnFile(group, readRecord('/v/a.mp4', { title: 'T' }), 1)).toEqual({
      path: '/v/a.mp4',
      set: { subtitle: 'T' },
      clear: [],
    });
    const overwrite = steps({ type: 'copy', from: 'title', to: 'subtitle', onlyIfEmpty: false });
    expect(runActionsOnFile(overwrite, readRecord('/v/a.mp4', { title: 'T', subtitle: 'S' }), 1)?.set).toEqual({ subtitle: 'T' });
    const self = steps({ type: 'copy', from: 'title', to: 'title', onlyIfEmpty: false });
    expect(runActionsOnFile(self, readRecord('/v/a.mp4', { title: 'T' }), 1)).toBeNull();
  });

  it('writes ratings, pads and clears through the edit rules', () => {
    const group = steps(
      { type: 'set', field: 'rating', value: '%counter% stars' },
      { type: 'trim_pad', field: 'initial_key', mode: 'pad_left', length: 2, padChar: '' },
      { type: 'trim_pad', field: 'mood', mode: 'trim', length: 0, padChar: '0' },
      { type: 'replace', field: 'genre', search: '.*', replacement: '', useRegex: true, caseSensitive: false },
      { type: 'case', field: 'period', mode: 'upper' },
    );
    expect(runActionsOnFile(group, readRecord('/v/a.mp4', { rating: 1, genre: 'Pop', mood: '  calm ' }), 3)).toEqual({
      path: '/v/a.mp4',
      set: { rating: 3, initial_key: '00' },
      clear: ['genre'],
    });
    // A rating that is no integer 0..5 keeps the old one: nothing to write.
    expect(runActionsOnFile(steps({ type: 'set', field: 'rating', value: '9' }), readRecord('/v/a.mp4', { rating: 2 }), 1)).toBeNull();
  });

  it('gives no edit when the steps change nothing, and survives an invalid pattern', () => {
    const group = steps(
      { type: 'replace', field: 'title', search: '(', replacement: 'x', useRegex: true, caseSensitive: false },
      { type: 'case', field: 'title', mode: 'title' },
      { type: 'set', field: 'subtitle', value: '%subtitle%' },
    );
    expect(runActionGroup(group, [readRecord('/v/a.mp4', { title: 'Ep (1)', subtitle: 'S' })])).toEqual([]);
  });
});
