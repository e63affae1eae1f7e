import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localeStore } from '../../i18n/localeStore';
import { DataTable, SEARCH_DELAY_MS } from './DataTable';
import type { DataColumn } from './tableRules';

interface Row {
  id: string;
  name: string;
}

const columns: DataColumn<Row>[] = [{ key: 'name', header: 'Name', sortable: true }];
const rows = (n: number): Row[] => Array.from({ length: n }, (_, i) => ({ id: `r${i + 1}`, name: `clip ${i + 1}` }));
const shownNames = () => screen.queryAllByRole('rowheader').map((cell) => cell.textContent);

function Selectable({ initial = [] as string[], onDelete = () => {}, onOpen = undefined as ((row: Row) => void) | undefined }) {
  const [ids, setIds] = useState<string[]>(initial);
  return (
    <>
      <output data-testid="ids">{ids.join(',')}</output>
      <DataTable
        columns={columns}
        rows={rows(3)}
        rowKey={(r) => r.id}
        selectable
        selectedIds={ids}
        onSelectedChange={setIds}
        onDeleteSelected={onDelete}
        onRowClick={onOpen}
        labels={{ selectAll: 'Chọn hết' }}
      />
    </>
  );
}

describe('DataTable', () => {
  beforeEach(() => localeStore.getState().setLocale('en'));
  afterEach(() => vi.useRealTimers());

  it('applies the search 200 ms after the last keystroke', () => {
    vi.useFakeTimers();
    render(<DataTable columns={columns} rows={[...rows(3), { id: 'x', name: 'holiday' }]} rowKey={(r) => r.id} searchable labels={{ search: 'Search' }} />);
    const field = screen.getByRole('searchbox');
    for (const text of ['h', 'ho', 'hol']) {
      fireEvent.change(field, { target: { value: text } });
      act(() => vi.advanceTimersByTime(120));
    }
    expect((field as HTMLInputElement).value).toBe('hol');
    act(() => vi.advanceTimersByTime(SEARCH_DELAY_MS - 120 - 1));
    expect(shownNames()).toHaveLength(4);
    act(() => vi.advanceTimersByTime(1));
    expect(shownNames()).toEqual(['holiday']);
  });

  // Rendering a hundred table rows in the DOM emulation takes a few seconds on a busy machine.
  it('pages 120 rows by 50 and goes back to page 1 when the page size changes', () => {
    render(<DataTable columns={columns} rows={rows(120)} rowKey={(r) => r.id} />);
    expect(screen.getByText('Page 1/3')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Previous page' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(screen.getByText('Page 3/3')).toBeTruthy();
    expect(shownNames()).toHaveLength(20);
    expect(screen.getByRole('button', { name: 'Next page' }).hasAttribute('disabled')).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: /Rows/ }));
    const option = screen.getByRole('option', { name: '100' });
    fireEvent.keyDown(option, { key: 'Enter' });
    fireEvent.keyUp(option, { key: 'Enter' });
    expect(screen.getByText('Page 1/2')).toBeTruthy();
    expect(shownNames()).toHaveLength(100);
  });

  it('sorts by a header click, numbers inside names as numbers, and flips on the second click', () => {
    render(<DataTable columns={columns} rows={[{ id: 'a', name: 'clip 10' }, { id: 'b', name: 'Clip 2' }, { id: 'c', name: 'ánh' }]} rowKey={(r) => r.id} />);
    expect(shownNames()).toEqual(['clip 10', 'Clip 2', 'ánh']);
    fireEvent.click(screen.getByRole('columnheader', { name: /Name/ }));
    expect(shownNames()).toEqual(['ánh', 'Clip 2', 'clip 10']);
    fireEvent.click(screen.getByRole('columnheader', { name: /Name/ }));
    expect(shownNames()).toEqual(['clip 10', 'Clip 2', 'ánh']);
  });

  it('selects rows, selects the page, and deletes the selection with Delete', () => {
    const onDelete = vi.fn();
    render(<Selectable onDelete={onDelete} />);
    fireEvent.click(screen.getAllByRole('checkbox', { name: /^Select row/ })[1]!);
    expect(screen.getByTestId('ids').textContent).toBe('r2');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Chọn hết' }));
    expect(screen.getByTestId('ids').textContent).toBe('r1,r2,r3');
    fireEvent.keyDown(screen.getByRole('grid'), { key: 'Delete' });
    expect(onDelete).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Chọn hết' }));
    expect(screen.getByTestId('ids').textContent).toBe('');
  });

  it('a row opens on a press, but not through its action buttons', () => {
    function Harness() {
      const [log, setLog] = useState<string[]>([]);
      return (
        <>
          <output data-testid="log">{log.join(' ')}</output>
          <DataTable
            columns={columns}
            rows={rows(2)}
            rowKey={(r) => r.id}
            onRowClick={(r) => setLog((l) => [...l, `open:${r.id}`])}
            rowActions={(r) => (
              <button type="button" onClick={() => setLog((l) => [...l, `delete:${r.id}`])}>
                Delete {r.name}
              </button>
            )}
          />
        </>
      );
    }
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Delete clip 2' }));
    fireEvent.click(screen.getByRole('rowheader', { name: 'clip 1' }));
    expect(screen.getByTestId('log').textContent).toBe('delete:r2 open:r1');
  });

  it('ticks only through the checkboxes: a row press opens it with rows ticked, Delete acts from a checkbox', () => {
    const onDelete = vi.fn();
    const opened: string[] = [];
    render(<Selectable onDelete={onDelete} onOpen={(r) => opened.push(r.id)} />);
    const boxes = screen.getAllByRole('checkbox', { name: 'Select row' });
    fireEvent.click(boxes[0]!);
    fireEvent.click(boxes[2]!);
    expect([screen.getByTestId('ids').textContent, opened]).toEqual(['r1,r3', []]);
    fireEvent.click(screen.getByRole('rowheader', { name: 'clip 2' }));
    expect([screen.getByTestId('ids').textContent, opened]).toEqual(['r1,r3', ['r2']]);
    for (const key of ['Delete', 'Backspace']) fireEvent.keyDown(boxes[2]!, { key });
    expect(onDelete).toHaveBeenCalledTimes(2);
  });

  it('shows the empty text, or a spinner while loading', () => {
    const { rerender } = render(<DataTable columns={columns} rows={[]} rowKey={(r: Row) => r.id} labels={{ empty: 'Chưa có mẫu nào.' }} />);
    expect(screen.getByText('Chưa có mẫu nào.')).toBeTruthy();
    rerender(<DataTable columns={columns} rows={[]} rowKey={(r: Row) => r.id} labels={{ empty: 'Chưa có mẫu nào.' }} loading />);
    expect(screen.queryByText('Chưa có mẫu nào.')).toBeNull();
  });
});
