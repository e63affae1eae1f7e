import type { DictKey } from '../../kit/i18n/dictionary';
import type { Translate } from '../../kit/i18n/translate';
import { fieldLabel } from '../form';
import type { ActionStep, ActionType, CaseMode } from './actionRules';

export const typeKeys: Readonly<Record<ActionType, DictKey>> = {
  set: 'actions.type.set',
  replace: 'actions.type.replace',
  case: 'actions.type.case',
  copy: 'actions.type.copy',
  trim_pad: 'actions.type.trim_pad',
};

const caseKeys: Readonly<Record<CaseMode, DictKey>> = {
  upper: 'actions.case.upper',
  lower: 'actions.case.lower',
  title: 'actions.case.title',
  sentence: 'actions.case.sentence',
};

const label = (field: string) => {
  try {
    return fieldLabel(field as never);
  } catch {
    return field;
  }
};

/** The one-line summary of a step on its card. */
export function stepSummary(step: ActionStep, t: Translate): string {
  switch (step.type) {
    case 'set':
      return t('actions.summary.set', {
        field: label(step.field),
        value: step.value === '' ? t('actions.summary.empty-value') : step.value,
      });
    case 'replace':
      return t('actions.summary.replace', {
        field: label(step.field),
        search: step.search === '' ? '?' : step.search,
        replacement: step.replacement,
      });
    case 'case':
      return t('actions.summary.case', { field: label(step.field), mode: t(caseKeys[step.mode] ?? 'actions.case.title') });
    case 'copy':
      return (
        t('actions.summary.copy', { from: label(step.from), to: label(step.to) }) +
        (step.onlyIfEmpty ? t('actions.summary.copy-only-empty') : '')
      );
    case 'trim_pad':
      if (step.mode === 'trim') return t('actions.summary.trim', { field: label(step.field) });
      return t('actions.summary.pad', {
        dir: t(step.mode === 'pad_left' ? 'actions.summary.pad-dir-left' : 'actions.summary.pad-dir-right'),
        field: label(step.field),
        n: step.length,
        ch: step.padChar,
      });
  }
}

/** The error text of the pattern as a run would compile it, or null when it compiles. */
export function regexError(search: string, caseSensitive: boolean): string | null {
  if (search === '') return null;
  try {
    new RegExp(search, caseSensitive ? 'gu' : 'giu');
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/** The token menu's entries, in order, with their descriptions. */
export const tokenMenu: readonly { token: string; description: DictKey }[] = [
  { token: '%filename%', description: 'token.filename' },
  { token: '%ext%', description: 'token.ext' },
  { token: '%title%', description: 'token.title' },
  { token: '%year%', description: 'token.year' },
  { token: '%track%', description: 'token.track' },
  { token: '%date:iso%', description: 'token.date-iso' },
  { token: '%date:yyyy%', description: 'token.date-yyyy' },
  { token: '%date:yyyymmdd%', description: 'token.date-yyyymmdd' },
  { token: '%counter:001%', description: 'token.counter' },
];

/** The text with the selection start..end replaced by the token, and the caret after it. */
export function insertToken(text: string, start: number, end: number, token: string): { text: string; caret: number } {
  const from = Math.max(0, Math.min(start, end, text.length));
  const to = Math.min(text.length, Math.max(start, end));
  return { text: text.slice(0, from) + token + text.slice(to), caret: from + token.length };
}
