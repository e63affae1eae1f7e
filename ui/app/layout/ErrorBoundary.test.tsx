import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

let failing = true;
function Flaky() {
  if (failing) throw new TypeError('cannot read "title"');
  return <p>content back</p>;
}

describe('ErrorBoundary', () => {
  it('shows the error screen, logs the failure, and renders again on "Thử lại"', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    failing = true;
    render(
      <ErrorBoundary>
        <Flaky />
      </ErrorBoundary>,
    );
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('⚠️ Lỗi render — chụp màn hình gửi dev');
    expect(alert.textContent).toContain('TypeError: cannot read "title"');
    expect(alert.textContent).toContain('— Error stack —');
    expect(alert.textContent).toContain('— Component stack —');
    expect(alert.textContent).toMatch(/Flaky/);
    expect(logged.mock.calls.some((call) => call[0] === '[korvel] render error:')).toBe(true);

    // Failing again shows the screen again.
    fireEvent.click(screen.getByRole('button', { name: 'Thử lại' }));
    expect(screen.getByRole('alert')).toBeTruthy();

    failing = false;
    fireEvent.click(screen.getByRole('button', { name: 'Thử lại' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('content back')).toBeTruthy();
  });
});
