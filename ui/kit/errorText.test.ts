import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';

const cyclic: Record<string, unknown> = { kind: 'loop' };
cyclic.self = cyclic;

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['an Error', new TypeError('bad thing'), 'bad thing'],
    ['a text', 'Thư mục không tồn tại: /x', 'Thư mục không tồn tại: /x'],
    ['an AppError', { kind: 'other', message: 'Đường dẫn không phải thư mục: /a.mp4' }, 'Đường dẫn không phải thư mục: /a.mp4'],
    ['an object whose message is no text', { message: 42 }, '{"message":42}'],
    ['an object without message', { kind: 'io' }, '{"kind":"io"}'],
    ['a number', 7, '7'],
    ['null', null, 'null'],
    ['undefined', undefined, 'undefined'],
    ['a big integer', 10n, '10'],
    ['a cycle', cyclic, '[object Object]'],
  ])('%s', (_, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
