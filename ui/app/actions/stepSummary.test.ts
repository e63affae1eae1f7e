import { describe, expect, it } from 'vitest';
import { lookup } from '../../kit/i18n/translate';
import type { DictKey } from '../../kit/i18n/dictionary';
import type { ActionStep } from './actionRules';
import { insertToken, regexError, stepSummary } from './stepSummary';

const en = (key: DictKey, params?: Readonly<Record<string, unknown>>) => lookup('en', key, params);

describe('stepSummary', () => {
  it.each([
    [{ type: 'set', field: 'title', value: '' }, 'Title = (empty)'],
    [{ type: 'replace', field: 'genre', search: '', replacement: 'x', useRegex: false, caseSensitive: false }, 'Genre: "?" → "x"'],
    [{ type: 'case', field: 'title', mode: 'sentence' }, 'Title → Sentence case'],
    [{ type: 'copy', from: 'title', to: 'subtitle', onlyIfEmpty: true }, 'Title → Subtitle (only if dest empty)'],
    [{ type: 'trim_pad', field: 'mood', mode: 'trim', length: 0, padChar: '0' }, 'Trim whitespace "Mood"'],
    [{ type: 'trim_pad', field: 'initial_key', mode: 'pad_left', length: 3, padChar: '0' }, 'Pad left "Initial key" → 3 chars (0)'],
  ] as [ActionStep, string][])('%j', (step, text) => {
    expect(stepSummary(step, en)).toBe(text);
  });
});

describe('editor helpers', () => {
  it('reports the engine error of a pattern the run could not compile', () => {
    expect(regexError('(', false)).toMatch(/Invalid regular expression/);
    expect(regexError('\\d+', true)).toBeNull();
    expect(regexError('', true)).toBeNull();
    // Unicode mode refuses escapes that a plain pattern would accept.
    expect(regexError('\\-', false)).not.toBeNull();
  });

  it('inserts a token at the caret or over the selection', () => {
    expect(insertToken('Ep - final', 3, 3, '%counter:001%')).toEqual({ text: 'Ep %counter:001%- final', caret: 16 });
    expect(insertToken('Ep - final', 3, 10, '%title%')).toEqual({ text: 'Ep %title%', caret: 10 });
  });
});
