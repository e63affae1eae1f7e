import type { Plugin } from 'vite';

// react-aria's grid-list rows, when virtualized, find their aria-rowindex by copying the whole
// collection into an array on every render of every row, only to learn whether it holds a
// section. With 10,000 files each scroll step re-renders the rows on screen and walked the list
// tens of times; in WebKit that made frames of a second. Collections are immutable snapshots,
// so the answer is kept per collection and each row costs one lookup.
//
// The build stops when the code is no longer there: check whether react-aria has mended it
// (then drop this plugin) or adapt the pattern.

const MODULE = /react-aria\/dist\/private\/gridlist\/useGridListItem\.mjs$/;
const COPY_AND_FIND =
  /let nodes = \[\s*\.\.\.collection\s*\];(\s*\/\/[^\n]*\n)?(\s*rowProps\['aria-rowindex'\] = )nodes\.find\(\(node\)\s*=>\s*node\.type === 'section'\)/;

export const HELPER = `
const korvelSectionsByCollection = new WeakMap();
function korvelHasSection(collection) {
  let has = korvelSectionsByCollection.get(collection);
  if (has === undefined) {
    has = false;
    for (const node of collection) {
      if (node.type === 'section') {
        has = true;
        break;
      }
    }
    korvelSectionsByCollection.set(collection, has);
  }
  return has;
}
`;

/** The module's code with the per-collection section test; throws when the code has changed. */
export function patchGridRowIndex(code: string): string {
  if (!COPY_AND_FIND.test(code))
    throw new Error(
      "react-aria's useGridListItem no longer copies the collection for aria-rowindex as ui/vite-plugins/gridRowIndex.ts expects: " +
        'see whether the library mended it (then drop the plugin) or adapt its pattern',
    );
  return code.replace(COPY_AND_FIND, (_all, comment: string | undefined, assign: string) =>
    `${comment ?? ''}${assign}korvelHasSection(collection)`,
  ) + HELPER;
}

export function gridRowIndex(): Plugin {
  return {
    name: 'korvel-grid-row-index',
    enforce: 'pre',
    transform(code, id) {
      if (!MODULE.test(id.split('?')[0] ?? id)) return null;
      return { code: patchGridRowIndex(code), map: null };
    },
  };
}
