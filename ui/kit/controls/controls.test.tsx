import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { localeStore } from '../i18n/localeStore';
import { Button } from './Button';
import { LinearProgress } from './legacy';
import { Modal } from './Modal';
import { clampPercent } from './ProgressBar';
import { SegmentedControl } from './SegmentedControl';
import { Select } from './Select';
import { toast, ToastProvider, unfocusHiddenToasts } from './toast';

afterEach(() => vi.useRealTimers());

describe('toast', () => {
  it('shows a title with the message under it and closes after 4 seconds', () => {
    vi.useFakeTimers();
    render(<ToastProvider />);
    act(() => {
      toast.warn('2 tệp lỗi', { title: 'Đã lưu — có cảnh báo' });
      toast.success('Đã tạo 3 nhóm');
    });
    expect(screen.getByText('Đã lưu — có cảnh báo')).toBeTruthy();
    expect(screen.getByText('2 tệp lỗi')).toBeTruthy();
    expect(screen.getByText('Đã tạo 3 nhóm')).toBeTruthy();
    act(() => vi.advanceTimersByTime(3900));
    expect(screen.queryByText('Đã tạo 3 nhóm')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText('Đã tạo 3 nhóm')).toBeNull();
    expect(screen.queryByText('2 tệp lỗi')).toBeNull();
  });

  it('takes a toast hidden from assistive technology out of the tab order, and nothing else', async () => {
    const root = document.createElement('div');
    root.innerHTML = '<div data-slot="toast" tabindex="0"></div><div data-slot="toast" tabindex="0"></div><div tabindex="0"></div>';
    document.body.append(root);
    const stop = unfocusHiddenToasts(root);
    const [closing, shown, other] = [...root.children] as HTMLElement[];
    closing!.setAttribute('aria-hidden', 'true');
    shown!.setAttribute('aria-hidden', 'false');
    other!.setAttribute('aria-hidden', 'true');
    await Promise.resolve();
    expect([closing!.tabIndex, shown!.tabIndex, other!.tabIndex]).toEqual([-1, 0, 0]);
    stop();
    root.remove();
  });
});

describe('Modal', () => {
  function Harness() {
    const [open, setOpen] = useState(true);
    return (
      <>
        <span>{open ? 'open' : 'closed'}</span>
        <Modal open={open} onClose={() => setOpen(false)} title="Xác nhận" description="Kiểm tra" footer={<Button>OK</Button>}>
          body
        </Modal>
      </>
    );
  }

  it('closes on Escape and on its close button, not on a press outside', () => {
    const { unmount } = render(<Harness />);
    expect(screen.getByRole('dialog', { name: 'Xác nhận' })).toBeTruthy();
    fireEvent.pointerDown(document.body);
    fireEvent.pointerUp(document.body);
    fireEvent.click(document.body);
    expect(screen.getByText('open')).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.getByText('closed')).toBeTruthy();
    unmount();

    // Its close button reads "Close" unless told otherwise, in either language.
    localeStore.getState().setLocale('vi');
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByText('closed')).toBeTruthy();
  });
});

describe('Select', () => {
  it('hands back the option value in its own type', () => {
    function Harness() {
      const [value, setValue] = useState<number>(50);
      return (
        <>
          <output data-testid="value">{typeof value}:{value}</output>
          <Select aria-label="Rows" value={value} onChange={setValue} groups={[{ label: 'Sizes', options: [{ value: 50, label: 'Fifty' }, { value: 100, label: 'Hundred' }] }]} />
        </>
      );
    }
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: /Rows/ }));
    expect(screen.getByText('Sizes')).toBeTruthy();
    const option = screen.getByRole('option', { name: 'Hundred' });
    fireEvent.keyDown(option, { key: 'Enter' });
    fireEvent.keyUp(option, { key: 'Enter' });
    expect(screen.getByTestId('value').textContent).toBe('number:100');
  });
});

describe('progress', () => {
  it.each([
    [undefined, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [-5, 0],
    [42.5, 42.5],
    [180, 100],
  ])('clamps %s to %s', (value, percent) => {
    expect(clampPercent(value)).toBe(percent);
  });

  it('LinearProgress reports its value and when it is busy', () => {
    const { rerender } = render(<LinearProgress value={40} active aria-label="Tải" />);
    const bar = screen.getByRole('progressbar', { name: 'Tải' });
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-busy')]).toEqual(['40', 'true']);
    rerender(<LinearProgress value={100} active aria-label="Tải" />);
    expect(bar.getAttribute('aria-busy')).toBeNull();
    rerender(<LinearProgress indeterminate aria-label="Tải" />);
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-busy')]).toEqual([null, 'true']);
  });
});

describe('SegmentedControl', () => {
  it('hands the chosen tab on as its value', () => {
    function Harness() {
      const [value, setValue] = useState('all');
      return (
        <>
          <output data-testid="value">{value}</output>
          <SegmentedControl aria-label="Lọc" value={value} onChange={setValue} options={[{ value: 'all', label: 'Tất cả' }, { value: 'issues', label: 'Chỉ lỗi / cảnh báo' }]} />
        </>
      );
    }
    render(<Harness />);
    const tab = screen.getByRole('tab', { name: 'Chỉ lỗi / cảnh báo' });
    fireEvent.click(tab);
    expect(screen.getByTestId('value').textContent).toBe('issues');
    expect(tab.getAttribute('aria-selected')).toBe('true');
  });
});
