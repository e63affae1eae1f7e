import { describe, expect, it } from 'vitest';
import { isOpenFilesShortcut, splitDroppedPaths, truncatePath } from './loadRules';

describe('splitDroppedPaths', () => {
  it('takes a dot and one to five letters or digits at the end for a file', () => {
    expect(
      splitDroppedPaths([
        'C:\\Users\\an\\clip.MOV',
        'C:\\Users\\an\\Videos',
        'C:\\Users\\an\\notes.backup',
        '/home/an/a.mp4',
        '/home/an/b.m4b',
        '/home/an/old.mp4.part',
        '/home/an/Season.2',
        '/home/an/trailing.',
        '/home/an/dir/',
        '/home/an/ảnh.mp4',
        '/home/an/x.mp4-',
      ]),
    ).toEqual({
      files: ['C:\\Users\\an\\clip.MOV', '/home/an/a.mp4', '/home/an/b.m4b', '/home/an/old.mp4.part', '/home/an/Season.2', '/home/an/ảnh.mp4'],
      folders: ['C:\\Users\\an\\Videos', 'C:\\Users\\an\\notes.backup', '/home/an/trailing.', '/home/an/dir/', '/home/an/x.mp4-'],
    });
  });
});

describe('truncatePath', () => {
  const of = (n: number) => Array.from({ length: n }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');
  it.each([
    ['short', 'C:\\a.mp4', 'C:\\a.mp4'],
    ['60 characters', of(60), of(60)],
    ['61 characters', of(61), '…' + of(61).slice(2)],
    ['empty', '', ''],
  ])('%s', (_, text, shown) => {
    expect(truncatePath(text)).toBe(shown);
    expect(Array.from(truncatePath(text)).length).toBeLessThanOrEqual(60);
  });

  it('counts characters, not halves of them', () => {
    const text = '😀'.repeat(61);
    expect(truncatePath(text)).toBe('…' + '😀'.repeat(59));
  });
});

describe('isOpenFilesShortcut', () => {
  it.each([
    [{ key: 'o', ctrlKey: true, metaKey: false }, true],
    [{ key: 'O', ctrlKey: true, metaKey: false }, true],
    [{ key: 'o', ctrlKey: false, metaKey: true }, true],
    [{ key: 'o', ctrlKey: false, metaKey: false }, false],
    [{ key: 'p', ctrlKey: true, metaKey: false }, false],
  ])('%j → %s', (event, expected) => {
    expect(isOpenFilesShortcut(event)).toBe(expected);
  });
});
