import { SearchField, Table } from '@heroui/react';
import { useEffect, useMemo, useState, type KeyboardEvent, type ReactNode } from 'react';
import { CheckboxContext, CheckboxFieldContext } from 'react-aria-components';
import { ChevronLeftIcon, ChevronRightIcon, SortIcon } from '../../icons';
import { useLocale } from '../../i18n/localeStore';
import { fillPlaceholders, useTranslate } from '../../i18n/translate';
import { isDeleteKey } from '../../keys';
import { IconButton } from '../Button';
import { Checkbox } from '../Checkbox';
import { Select } from '../Select';
import { Spinner } from '../ProgressBar';
import {
  cellValue,
  makeCollator,
  nextSort,
  pageCount,
  searchRows,
  sortRows,
  type DataColumn,
  type SortState,
} from './tableRules';

export type { DataColumn, SortState };

export interface DataTableLabels {
  search?: string;
  empty?: string;
  /** "{page}" and "{pages}" are replaced. */
  pageOf?: string;
  rows?: string;
  prev?: string;
  next?: string;
  selectAll?: string;
}

export interface DataTableProps<R> {
  columns: readonly DataColumn<R>[];
  rows: readonly R[];
  rowKey: (row: R) => string;
  labels?: DataTableLabels;
  searchable?: boolean;
  searchFn?: (row: R, query: string) => boolean;
  /** Extra controls beside the search field. */
  filters?: ReactNode;
  initialSort?: SortState;
  maxHeight?: string;
  emptyIcon?: ReactNode;
  loading?: boolean;
  onRowClick?: (row: R) => void;
  selectable?: boolean;
  selectedIds?: readonly string[];
  onSelectedChange?: (ids: string[]) => void;
  onDeleteSelected?: () => void;
  rowActions?: (row: R) => ReactNode;
  rowActionsHeader?: ReactNode;
  paginated?: boolean;
  pageSizes?: readonly number[];
  'aria-label'?: string;
}

export const SEARCH_DELAY_MS = 200;

/** The value, taken only once it has stood still for `delay` ms. */
function useSettled<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

const alignClass = { left: 'text-left', right: 'text-right', center: 'text-center' } as const;

// Presses inside the row's actions and on its checkbox belong to them, not to the row.
const keepInside = {
  onClick: (e: { stopPropagation: () => void }) => e.stopPropagation(),
  onPointerDown: (e: { stopPropagation: () => void }) => e.stopPropagation(),
  onPointerUp: (e: { stopPropagation: () => void }) => e.stopPropagation(),
};

/** A checkbox of the table's own, which the table's row selection does not take over. */
function OwnTick({ children }: { children: ReactNode }) {
  return (
    <CheckboxContext.Provider value={null}>
      <CheckboxFieldContext.Provider value={null}>{children}</CheckboxFieldContext.Provider>
    </CheckboxContext.Provider>
  );
}

export function DataTable<R>({
  columns,
  rows,
  rowKey,
  labels = {},
  searchable,
  searchFn,
  filters,
  initialSort,
  maxHeight = 'calc(100vh - 320px)',
  emptyIcon,
  loading,
  onRowClick,
  selectable,
  selectedIds = [],
  onSelectedChange,
  onDeleteSelected,
  rowActions,
  rowActionsHeader,
  paginated = true,
  pageSizes = [50, 100, 200],
  ...rest
}: DataTableProps<R>) {
  const t = useTranslate();
  const locale = useLocale();
  const collator = useMemo(() => makeCollator(locale), [locale]);

  const [typed, setTyped] = useState('');
  const query = useSettled(typed, SEARCH_DELAY_MS);
  const [sort, setSort] = useState<SortState | null>(initialSort ?? null);
  const [pageSize, setPageSize] = useState(pageSizes[0] ?? 50);
  const [page, setPage] = useState(1);

  // A new query starts again at page 1, and so does a new page size (below).
  useEffect(() => setPage(1), [query]);

  const visible = useMemo(
    () => sortRows(searchable ? searchRows(rows, columns, query, searchFn) : rows, columns, sort, collator),
    [rows, columns, query, searchFn, searchable, sort, collator],
  );
  const pages = paginated ? pageCount(visible.length, pageSize) : 1;
  const shownPage = Math.min(page, pages);
  useEffect(() => setPage((current) => Math.min(current, pages)), [pages]);
  const pageRows = paginated ? visible.slice((shownPage - 1) * pageSize, shownPage * pageSize) : visible;

  const selected = useMemo(() => new Set(selectedIds), [selectedIds]);
  const pageKeys = pageRows.map(rowKey);
  const pageTicked = pageKeys.length > 0 && pageKeys.every((key) => selected.has(key));
  const somePageTicked = pageKeys.some((key) => selected.has(key));
  // Ticks are the checkboxes' alone: a press on a row is the row's action whether or not rows
  // are ticked, and "select all" means the rows of this page.
  const tickRow = (key: string, on: boolean) =>
    onSelectedChange?.(on ? [...selectedIds.filter((id) => id !== key), key] : selectedIds.filter((id) => id !== key));
  const tickPage = (on: boolean) => onSelectedChange?.(on ? pageKeys : []);

  // Heard on the way down: the row's checkbox stops the key from rising to the table.
  const onKeyDown = (event: KeyboardEvent) => {
    if (!isDeleteKey(event) || selectedIds.length === 0 || !onDeleteSelected) return;
    event.preventDefault();
    onDeleteSelected();
  };

  const sortDescriptor = sort
    ? { column: sort.key, direction: sort.dir === 'asc' ? ('ascending' as const) : ('descending' as const) }
    : undefined;

  return (
    <div className="flex min-h-0 flex-col gap-3">
      {(searchable || filters) && (
        <div className="flex items-center gap-2">
          {searchable && (
            <SearchField aria-label={labels.search ?? t('a11y.search')} value={typed} onChange={setTyped} className="min-w-0 flex-1">
              <SearchField.Group>
                <SearchField.SearchIcon />
                <SearchField.Input placeholder={labels.search} />
                <SearchField.ClearButton />
              </SearchField.Group>
            </SearchField>
          )}
          {filters}
        </div>
      )}
      <Table variant="secondary">
        <Table.ScrollContainer className="overflow-y-auto" style={{ maxHeight }} onKeyDownCapture={onKeyDown}>
          <Table.Content
            aria-label={rest['aria-label'] ?? t('a11y.table')}
            sortDescriptor={sortDescriptor}
            onSortChange={(descriptor) => {
              setSort(nextSort(sort, String(descriptor.column)));
              setPage(1);
            }}
            onRowAction={onRowClick ? (key) => {
              const row = pageRows.find((r) => rowKey(r) === String(key));
              if (row !== undefined) onRowClick(row);
            } : undefined}
          >
            <Table.Header className="sticky top-0 z-10">
              {[
                ...(selectable
                  ? [
                      <Table.Column key="__select" id="__select" className="w-10">
                        <OwnTick>
                          <Checkbox
                            checked={pageTicked}
                            indeterminate={!pageTicked && somePageTicked}
                            onChange={tickPage}
                            aria-label={labels.selectAll ?? 'Select all'}
                          />
                        </OwnTick>
                      </Table.Column>,
                    ]
                  : []),
                ...columns.map((column, index) => (
                  <Table.Column
                    key={column.key}
                    id={column.key}
                    isRowHeader={index === 0}
                    allowsSorting={column.sortable}
                    className={`${alignClass[column.align ?? 'left']} ${column.className ?? ''}`}
                  >
                    {column.sortable ? (
                      <span className="inline-flex items-center gap-1">
                        {column.header}
                        <SortIcon size={12} dir={sort?.key === column.key ? sort.dir : undefined} />
                      </span>
                    ) : (
                      column.header
                    )}
                  </Table.Column>
                )),
                ...(rowActions
                  ? [
                      <Table.Column key="__actions" id="__actions" className="text-right">
                        {rowActionsHeader ?? <span className="sr-only">Actions</span>}
                      </Table.Column>,
                    ]
                  : []),
              ]}
            </Table.Header>
            <Table.Body
              renderEmptyState={() => (
                <div className="flex flex-col items-center gap-2 py-8 text-sm text-ink-muted">
                  {loading ? (
                    <Spinner size="sm" />
                  ) : (
                    <>
                      {emptyIcon}
                      <span>{labels.empty}</span>
                    </>
                  )}
                </div>
              )}
            >
              {pageRows.map((row) => {
                const key = rowKey(row);
                return (
                  <Table.Row
                    key={key}
                    id={key}
                    className={[onRowClick ? 'cursor-pointer' : '', selected.has(key) ? 'bg-accent/8' : ''].join(' ').trim() || undefined}
                  >
                    {[
                      ...(selectable
                        ? [
                            <Table.Cell key="__select">
                              <OwnTick>
                                <div {...keepInside} className="flex">
                                  <Checkbox checked={selected.has(key)} onChange={(on) => tickRow(key, on)} aria-label="Select row" />
                                </div>
                              </OwnTick>
                            </Table.Cell>,
                          ]
                        : []),
                      ...columns.map((column) => (
                        <Table.Cell key={column.key} className={`${alignClass[column.align ?? 'left']} ${column.className ?? ''}`}>
                          {column.render ? column.render(row) : (cellValue(row, column) ?? '')}
                        </Table.Cell>
                      )),
                      ...(rowActions
                        ? [
                            <Table.Cell key="__actions" className="text-right">
                              <div {...keepInside} className="inline-flex items-center justify-end gap-1">
                                {rowActions(row)}
                              </div>
                            </Table.Cell>,
                          ]
                        : []),
                    ]}
                  </Table.Row>
                );
              })}
            </Table.Body>
          </Table.Content>
        </Table.ScrollContainer>
      </Table>
      {paginated && (
        <div className="flex items-center justify-end gap-3 text-xs text-ink-muted">
          <span>{labels.rows ?? t('table.rows')}</span>
          <Select
            aria-label={labels.rows ?? t('table.rows')}
            value={pageSize}
            options={pageSizes.map((size) => ({ value: size, label: String(size) }))}
            onChange={(size) => {
              setPageSize(size);
              setPage(1);
            }}
            className="w-20"
          />
          <span className="tabular-nums">
            {fillPlaceholders(labels.pageOf ?? t('table.page-of'), { page: shownPage, pages })}
          </span>
          <IconButton aria-label={labels.prev ?? t('table.prev')} isDisabled={shownPage <= 1} onPress={() => setPage(shownPage - 1)}>
            <ChevronLeftIcon />
          </IconButton>
          <IconButton aria-label={labels.next ?? t('table.next')} isDisabled={shownPage >= pages} onPress={() => setPage(shownPage + 1)}>
            <ChevronRightIcon />
          </IconButton>
        </div>
      )}
    </div>
  );
}
