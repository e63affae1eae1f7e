import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { UpdateBridgeProvider, UpdateStatusSync } from './UpdateBridgeProvider';
import type { UpdateBridge, UpdateStatus } from './updateStatus';
import { updateStatusStore } from './updateStatusStore';

function bridge(first: Promise<UpdateStatus>) {
  const listeners = new Set<(s: UpdateStatus) => void>();
  const fake: UpdateBridge = {
    getStatus: () => first,
    onStatusChange: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    checkNow: vi.fn(),
    downloadNow: vi.fn(),
    installNow: vi.fn(),
  };
  return { fake, emit: (s: UpdateStatus) => listeners.forEach((l) => l(s)), listeners };
}

describe('UpdateStatusSync', () => {
  it('puts the first status and every change into the store, and lets go when unmounted', async () => {
    const b = bridge(Promise.resolve({ state: 'available', version: '1.2.0' }));
    const view = render(
      <UpdateBridgeProvider bridge={b.fake}>
        <UpdateStatusSync />
      </UpdateBridgeProvider>,
    );
    await act(async () => undefined);
    expect(updateStatusStore.getState().status).toEqual({ state: 'available', version: '1.2.0' });
    act(() => b.emit({ state: 'downloading', version: '1.2.0', progressPercent: 10 }));
    expect(updateStatusStore.getState().status.progressPercent).toBe(10);
    view.unmount();
    expect(b.listeners.size).toBe(0);
  });

  it('logs a failed first sync and ignores an answer that comes after unmounting', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = bridge(Promise.reject(new Error('no shell')));
    render(
      <UpdateBridgeProvider bridge={failing.fake}>
        <UpdateStatusSync />
      </UpdateBridgeProvider>,
    ).unmount();
    let answer!: (s: UpdateStatus) => void;
    const late = bridge(new Promise((resolve) => (answer = resolve)));
    render(
      <UpdateBridgeProvider bridge={late.fake}>
        <UpdateStatusSync />
      </UpdateBridgeProvider>,
    ).unmount();
    await act(async () => answer({ state: 'error', error: 'late' }));
    expect(errors).toHaveBeenCalledWith('initial update sync failed:', expect.any(Error));
    expect(updateStatusStore.getState().status).toEqual({ state: 'idle' });
  });
});
