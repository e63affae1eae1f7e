// Search, sort and paging of `DataTable`, apart from the rendering.
import type { ReactNode } from 'react';

export interface DataColumn<R> {
  key: string;
  header: ReactNode;
  sortable?: boolean;
  sortValue?: (row: R) => unknown;
  render?: (row: R) => ReactNode;
  align?: 'left' | 'right' | 'center';
  className?: string;
}

export type SortDir = 'asc' | 'desc';
export interface SortState {
  key: string;
  dir: SortDir;
}

/** A number, a text, or no value. */
export type CellValue = number | string | undefined;

export function cellValue<R>(row: R, column: DataColumn<R>): CellValue {
  const raw: unknown = column.sortValue
    ? column.sortValue(row)
    : typeof row === 'object' && row !== null && Object.hasOwn(row, column.key)
      ? Reflect.get(row, column.key)
      : undefined;
  if (typeof raw === 'number') return raw;
  if (typeof raw === 'string' || typeof raw === 'boolean') return String(raw);
  return undefined;
}

/** Numbers inside texts compare as numbers; case and accents are ignored. */
export function makeCollator(locale?: string): Intl.Collator {
  return new Intl.Collator(locale, { numeric: true, sensitivity: 'base' });
}

/** Ascending order of two cells; missing values are left for the caller to put last. */
function compareValues(a: number | string, b: number | string, collator: Intl.Collator): number {
  if (typeof a === 'number' && typeof b === 'number') return a < b ? -1 : a > b ? 1 : 0;
  return collator.compare(String(a), String(b));
}

/** The rows in the sort's order; equal rows keep their order, missing values go last either way. */
export function sortRows<R>(rows: readonly R[], columns: readonly DataColumn<R>[], sort: SortState | null, collator: Intl.Collator): readonly R[] {
  if (!sort) return rows;
  const column = columns.find((c) => c.key === sort.key);
  if (!column) return rows;
  const sign = sort.dir === 'desc' ? -1 : 1;
  return rows
    .map((row, index) => ({ row, index, value: cellValue(row, column) }))
    .sort((x, y) => {
      if (x.value === undefined || y.value === undefined) {
        const missing = (x.value === undefined ? 1 : 0) - (y.value === undefined ? 1 : 0);
        return missing || x.index - y.index;
      }
      return sign * compareValues(x.value, y.value, collator) || x.index - y.index;
    })
    .map((entry) => entry.row);
}

/** The rows that match the applied query (trimmed, lower case); an empty query keeps them all. */
export function searchRows<R>(
  rows: readonly R[],
  columns: readonly DataColumn<R>[],
  query: string,
  searchFn?: (row: R, query: string) => boolean,
): readonly R[] {
  const q = query.trim().toLowerCase();
  if (q === '') return rows;
  if (searchFn) return rows.filter((row) => searchFn(row, q));
  return rows.filter((row) =>
    columns.some((column) => {
      const value = cellValue(row, column);
      return value !== undefined && String(value).toLowerCase().includes(q);
    }),
  );
}

export function pageCount(rowCount: number, pageSize: number): number {
  return Math.max(1, Math.ceil(rowCount / Math.max(1, pageSize)));
}

/** The sort after a click on a column's header. */
export function nextSort(current: SortState | null, key: string): SortState {
  return current?.key === key ? { key, dir: current.dir === 'asc' ? 'desc' : 'asc' } : { key, dir: 'asc' };
}
