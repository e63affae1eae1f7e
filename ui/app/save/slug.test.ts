import { describe, expect, it } from 'vitest';
import { readRecord } from '../../test/records';
import { fileStem, previewName, renameTo, slugify, slugSource, type SlugCase } from './slug';

describe('slugify', () => {
  it.each<[string | null | undefined, SlugCase, string]>([
    ['Vlog Đà Lạt 2026', 'lower', 'vlog-da-lat-2026'],
    ['Vlog Đà Lạt 2026', 'title', 'Vlog-Da-Lat-2026'],
    ['Vlog Đà Lạt 2026', 'sentence', 'Vlog-da-lat-2026'],
    ['Vlog Đà Lạt 2026', 'upper', 'VLOG-DA-LAT-2026'],
    ['ĐƯỜNG PHỐ đêm', 'lower', 'duong-pho-dem'],
    ['  --Hello,   World!!__ ', 'lower', 'hello-world'],
    ['mIXed 2nd-take', 'title', 'Mixed-2nd-Take'],
    ['ﬁle Ⅻ', 'lower', 'file-xii'], // compatibility forms decompose to letters
    ['1st place', 'sentence', '1st-place'],
    ['!!! — ???', 'lower', ''],
    ['', 'lower', ''],
    [null, 'upper', ''],
    [undefined, 'title', ''],
  ])('%j in %s case gives %j', (text, slugCase, slug) => {
    expect(slugify(text, slugCase)).toBe(slug);
  });

  const word = (n: number) => 'a'.repeat(n);
  it.each([
    // The last hyphen of the first 100 characters at 70: the cut falls there.
    [`${word(70)}-${word(59)}`, 70],
    // At 30 it would lose too much: the plain cut at 100.
    [`${word(30)}-${word(99)}`, 100],
    // A hyphen right after the first 100 characters changes nothing.
    [`${word(40)}-${word(59)}-${word(30)}`, 100],
  ])('a long slug is cut to %#', (text, length) => {
    expect(text.length).toBeGreaterThan(100);
    const slug = slugify(text, 'lower');
    expect(slug).toHaveLength(length);
    expect(text.startsWith(slug)).toBe(true);
    expect(slug.endsWith('-')).toBe(false);
  });

  it('a cut on a run of hyphens leaves none at the end', () => {
    // Position 99 is a hyphen after joining: the plain cut ends with it and it goes.
    expect(slugify(`${word(30)} ${word(68)} ${word(40)}`, 'lower')).toBe(`${word(30)}-${word(68)}`);
  });
});

describe('fileStem', () => {
  it.each([
    ['clip.mp4', 'clip'],
    ['clip.final.mov', 'clip.final'],
    ['.hidden', '.hidden'],
    ['README', 'README'],
    ['.hidden.mp4', '.hidden'],
  ])('%j → %j', (name, stem) => expect(fileStem(name)).toBe(stem));
});

describe('slug source and rename_to', () => {
  const record = readRecord('/v/Old Name.mp4', { title: '  Own title ' });
  it.each([
    ['the title the edit sets', { title: 'Set Title' }, 'Draft', 'Set Title'],
    ['the draft title when the edit sets none', {}, '  Draft title ', 'Draft title'],
    ['the draft title when the edit sets a blank one', { title: '  ' }, 'Draft', 'Draft'],
    ['the file’s own title last', {}, '   ', 'Own title'],
  ])('fromTitle takes %s', (_, set, draftTitle, source) => {
    expect(slugSource('fromTitle', { set }, draftTitle, record)).toBe(source);
  });

  it('fromName takes the listed file name’s stem, nothing for an unlisted file', () => {
    expect(slugSource('fromName', { set: { title: 'T' } }, 'D', record)).toBe('Old Name');
    expect(slugSource('fromName', { set: {} }, '', undefined)).toBe('');
  });

  it('gives null when the name stays or the slug comes out empty', () => {
    expect(renameTo('none', 'lower', { set: { title: 'T' } }, '', record)).toBeNull();
    expect(renameTo('fromTitle', 'lower', { set: { title: '¿…?' } }, '', record)).toBeNull();
    expect(renameTo('fromTitle', 'lower', { set: {} }, '', readRecord('/v/x.mp4'))).toBeNull();
    expect(renameTo('fromName', 'upper', { set: {} }, '', record)).toBe('OLD-NAME');
  });
});

describe('previewName', () => {
  it.each([
    ['fromTitle', undefined, 'vlog-da-lat-2026.mp4'],
    ['fromName', undefined, 'video-final-cut-export.mp4'],
    ['fromTitle', { file_name: 'A.MOV', title: 'Bãi biển' }, 'bai-bien.mov'],
    ['fromTitle', { file_name: 'a.m4v', title: null }, 'vlog-da-lat-2026.m4v'],
    ['fromName', { file_name: 'Clip One.M4B', title: 'x' }, 'clip-one.m4b'],
    ['fromName', { file_name: '.profile', title: null }, 'profile.mp4'],
    ['fromName', { file_name: '—.mp4', title: null }, null],
  ] as const)('%s of %j is %j', (rename, first, name) => {
    expect(previewName(rename, 'lower', first)).toBe(name);
  });
});
