import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { localeStore } from '../../kit/i18n/localeStore';
import type { FieldType } from '../form';
import type { GroupValue } from './groupsStore';
import { GroupValueEditor } from './GroupValueEditor';

function Harness({ type, initial, onChange }: { type: FieldType; initial?: GroupValue; onChange: (v: GroupValue) => void }) {
  const [value, setValue] = useState<GroupValue | undefined>(initial);
  return (
    <GroupValueEditor
      type={type}
      value={value}
      label="Nhóm"
      onChange={(v) => {
        setValue(v);
        onChange(v);
      }}
    />
  );
}

describe('GroupValueEditor', () => {
  it('stars: a click sets the star, a click on the selected star sets 0', () => {
    localeStore.getState().setLocale('vi');
    const onChange = vi.fn();
    render(<Harness type="stars" onChange={onChange} />);
    const star = screen.getByRole('button', { name: '3 sao' });
    fireEvent.click(star);
    fireEvent.click(star);
    fireEvent.click(screen.getByRole('button', { name: '5 sao' }));
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([3, 0, 5]);
    expect(screen.getByRole('group', { name: 'Đánh giá sao' })).toBeTruthy();
  });

  it('number: an entry that is no number stores the empty text, a number its text', () => {
    const onChange = vi.fn();
    render(<Harness type="number" initial="12" onChange={onChange} />);
    const input = screen.getByRole('textbox', { name: 'Nhóm' }) as HTMLInputElement;
    expect(input.value).toBe('12');
    fireEvent.change(input, { target: { value: '' } });
    // Letters never get into the field.
    fireEvent.change(input, { target: { value: 'abc' } });
    expect(input.value).toBe('');
    fireEvent.blur(input);
    expect(onChange).toHaveBeenLastCalledWith('');
    fireEvent.change(input, { target: { value: '128' } });
    fireEvent.blur(input);
    expect(onChange).toHaveBeenLastCalledWith('128');
  });

  it('list: one chip per trimmed, non-empty entry', () => {
    render(<Harness type="list" initial=" biển, ,du lịch ,," onChange={() => undefined} />);
    expect(screen.getByText('biển')).toBeTruthy();
    expect(screen.getByText('du lịch')).toBeTruthy();
    expect(screen.getByText('Phân tách thẻ bằng dấu phẩy')).toBeTruthy();
  });
});
