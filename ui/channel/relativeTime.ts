import { parseTime } from './timeText';

/** How long ago a time was, in words of the language ("en", else Vietnamese). */
export function relativeTime(time: string, now: number, language: string): string {
  const at = parseTime(time);
  if (at === null) return '';
  const format = new Intl.RelativeTimeFormat(language === 'en' ? 'en' : 'vi', { numeric: 'auto' });
  const s = Math.max(0, Math.round((now - at) / 1000));
  if (s < 60) return format.format(-s, 'second');
  const m = Math.round(s / 60);
  if (m < 60) return format.format(-m, 'minute');
  const h = Math.round(m / 60);
  if (h < 24) return format.format(-h, 'hour');
  const d = Math.round(h / 24);
  if (d < 7) return format.format(-d, 'day');
  const w = Math.round(d / 7);
  if (w < 5) return format.format(-w, 'week');
  const months = Math.round(d / 30);
  if (months < 12) return format.format(-months, 'month');
  return format.format(-Math.round(d / 365), 'year');
}
