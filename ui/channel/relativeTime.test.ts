import { describe, expect, it } from 'vitest';
import { relativeTime } from './relativeTime';

const NOW = Date.parse('2026-06-10T12:00:00Z');
const ago = (seconds: number) => new Date(NOW - seconds * 1000).toISOString();

describe('relativeTime', () => {
  it.each<[string, number, string, string]>([
    ['now', 0, 'en', 'now'],
    ['a time in the future counts as now', -30, 'en', 'now'],
    ['seconds', 45, 'en', '45 seconds ago'],
    ['90 seconds round to 2 minutes', 90, 'en', '2 minutes ago'],
    ['59.4 minutes', 59 * 60 + 24, 'en', '59 minutes ago'],
    ['59.6 minutes round to 60, so an hour', 59 * 60 + 36, 'en', '1 hour ago'],
    ['36 hours: 2 days', 36 * 3600, 'en', '2 days ago'],
    ['one day back is yesterday', 24 * 3600, 'en', 'yesterday'],
    ['10 days: a week and a half rounds to 1', 10 * 86400, 'en', 'last week'],
    ['4 weeks', 28 * 86400, 'en', '4 weeks ago'],
    ['45 days: 2 months', 45 * 86400, 'en', '2 months ago'],
    ['400 days: 1 year', 400 * 86400, 'en', 'last year'],
    ['800 days', 800 * 86400, 'en', '2 years ago'],
    ['Vietnamese minutes', 90, 'vi', '2 phút trước'],
    ['Vietnamese for any other language', 3 * 86400, 'fr', '3 ngày trước'],
    ['Vietnamese words for two days back', 36 * 3600, 'vi', 'Hôm kia'],
  ])('%s', (_name, seconds, language, text) => {
    expect(relativeTime(ago(seconds), NOW, language)).toBe(text);
  });

  it('gives the empty text for a time it cannot read', () => {
    expect(relativeTime('yesterday', NOW, 'en')).toBe('');
  });
});
