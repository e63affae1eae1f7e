import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { HELPER, patchGridRowIndex } from './gridRowIndex';

const installed = () => {
  const root = dirname(createRequire(import.meta.url).resolve('react-aria/package.json'));
  return readFileSync(join(root, 'dist/private/gridlist/useGridListItem.mjs'), 'utf8');
};

describe('gridRowIndex', () => {
  it("patches the installed react-aria: a row no longer copies the collection", () => {
    const patched = patchGridRowIndex(installed());
    expect(patched).toContain("rowProps['aria-rowindex'] = korvelHasSection(collection) ?");
    expect(patched).not.toMatch(/\[\s*\.\.\.collection\s*\]/);
  });

  it('tells a collection with a section from one without, once per collection', () => {
    const hasSection = new Function(`${HELPER}; return korvelHasSection;`)() as (c: Iterable<{ type: string }>) => boolean;
    let walks = 0;
    const collection = (...types: string[]) => ({
      *[Symbol.iterator]() {
        walks++;
        yield* types.map((type) => ({ type }));
      },
    });
    const rows = collection('item', 'item');
    expect([hasSection(rows), hasSection(rows), hasSection(collection('item', 'section'))]).toEqual([false, false, true]);
    expect(walks).toBe(2);
  });

  it('stops the build when the code it mends has changed', () => {
    expect(() => patchGridRowIndex('export function useGridListItem() {}')).toThrow(/no longer copies the collection/);
  });
});
