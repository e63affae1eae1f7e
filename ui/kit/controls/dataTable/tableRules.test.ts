import { describe, expect, it } from 'vitest';
import { cellValue, makeCollator, nextSort, pageCount, searchRows, sortRows, type DataColumn, type SortState } from './tableRules';

interface Row {
  id: string;
  name: string;
  size?: number | null;
  done?: boolean;
}

const columns: DataColumn<Row>[] = [
  { key: 'name', header: 'Name', sortable: true },
  { key: 'size', header: 'Size', sortable: true },
  { key: 'done', header: 'Done' },
];
const collator = makeCollator('en');
const ids = (rows: readonly Row[]) => rows.map((r) => r.id);

describe('cellValue', () => {
  it.each<[string, Row, DataColumn<Row>, ReturnType<typeof cellValue>]>([
    ['a number stays a number', { id: '1', name: 'a', size: 3 }, columns[1]!, 3],
    ['a boolean becomes text', { id: '1', name: 'a', done: true }, columns[2]!, 'true'],
    ['null is no value', { id: '1', name: 'a', size: null }, columns[1]!, undefined],
    ['missing is no value', { id: '1', name: 'a' }, columns[1]!, undefined],
    ['sortValue wins', { id: '1', name: 'a', size: 3 }, { key: 'size', header: '', sortValue: (r) => r.name.length * 10 }, 10],
    ['an object from sortValue is no value', { id: '1', name: 'a' }, { key: 'x', header: '', sortValue: () => ({}) }, undefined],
  ])('%s', (_, row, column, value) => {
    expect(cellValue(row, column)).toBe(value);
  });
});

describe('sortRows', () => {
  const sized: Row[] = [
    { id: 'ten', name: 'x', size: 10 },
    { id: 'none', name: 'y', size: null },
    { id: 'two', name: 'z', size: 2 },
  ];
  it.each<[SortState | null, string[]]>([
    [{ key: 'size', dir: 'asc' }, ['two', 'ten', 'none']],
    [{ key: 'size', dir: 'desc' }, ['ten', 'two', 'none']],
    [null, ['ten', 'none', 'two']],
    [{ key: 'nope', dir: 'asc' }, ['ten', 'none', 'two']],
  ])('numbers by %j, missing last either way', (sort, order) => {
    expect(ids(sortRows(sized, columns, sort, collator))).toEqual(order);
  });

  it('compares texts with numeric collation and ignores case and accents; equal rows keep their order', () => {
    const rows: Row[] = [
      { id: 'b', name: 'b' },
      { id: 'clip10', name: 'clip 10' },
      { id: 'A-accent', name: 'Ánh' },
      { id: 'clip2', name: 'clip 2' },
      { id: 'a1', name: 'anh' },
      { id: 'a2', name: 'ANH' },
    ];
    expect(ids(sortRows(rows, columns, { key: 'name', dir: 'asc' }, collator))).toEqual(['A-accent', 'a1', 'a2', 'b', 'clip2', 'clip10']);
    expect(ids(sortRows(rows, columns, { key: 'name', dir: 'desc' }, collator))).toEqual(['clip10', 'clip2', 'b', 'A-accent', 'a1', 'a2']);
  });

  it('a click sorts ascending, a second click on the same column flips it', () => {
    expect(nextSort(null, 'name')).toEqual({ key: 'name', dir: 'asc' });
    expect(nextSort({ key: 'name', dir: 'asc' }, 'name')).toEqual({ key: 'name', dir: 'desc' });
    expect(nextSort({ key: 'name', dir: 'desc' }, 'name')).toEqual({ key: 'name', dir: 'asc' });
    expect(nextSort({ key: 'name', dir: 'desc' }, 'size')).toEqual({ key: 'size', dir: 'asc' });
  });
});

describe('searchRows', () => {
  const rows: Row[] = [
    { id: '1', name: 'Holiday Clip', size: 120 },
    { id: '2', name: 'work', size: 5, done: true },
  ];
  it.each<[string, string[]]>([
    ['', ['1', '2']],
    ['   ', ['1', '2']],
    ['  CLIP ', ['1']],
    ['12', ['1']],
    ['true', ['2']],
    ['zzz', []],
  ])('query %j keeps %j', (query, kept) => {
    expect(ids(searchRows(rows, columns, query))).toEqual(kept);
  });

  it('hands searchFn the trimmed, lower-cased query', () => {
    const seen: string[] = [];
    searchRows(rows, columns, ' WoRk ', (row, q) => (seen.push(q), row.id === '2'));
    expect(seen).toEqual(['work', 'work']);
  });
});

describe('pageCount', () => {
  it.each([
    [0, 50, 1],
    [50, 50, 1],
    [51, 50, 2],
    [120, 50, 3],
    [120, 100, 2],
  ])('%i rows by %i: %i pages', (rows, size, pages) => {
    expect(pageCount(rows, size)).toBe(pages);
  });
});
