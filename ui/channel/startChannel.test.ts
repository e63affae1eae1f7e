import { beforeEach, describe, expect, it, vi } from 'vitest';

const refreshes = vi.hoisted(() => ({ count: 0 }));
vi.mock('./refresh', () => ({
  refreshChannel: () => {
    refreshes.count++;
    return Promise.resolve(false);
  },
}));

import { channelStore } from './channelStore';
import { resetChannelStartForTests, startChannel } from './startChannel';

beforeEach(() => {
  refreshes.count = 0;
  resetChannelStartForTests();
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse('2026-06-10T00:00:00Z'));
  return () => vi.useRealTimers();
});

describe('startChannel', () => {
  it('sets the environment and refreshes at once, every 30 minutes, and on focus at most every 5', () => {
    expect(channelStore.getState().environment).toBeNull();
    startChannel('1.1.6', 'en');
    startChannel('9.9.9', 'vi'); // only the first call counts
    expect(channelStore.getState().environment).toMatchObject({ app: 'korvel', appVersion: '1.1.6', locale: 'en', channel: 'stable' });
    expect(channelStore.getState().environment?.deviceId).not.toBe('');
    expect(refreshes.count).toBe(1);

    window.dispatchEvent(new Event('focus')); // the first focus always refreshes
    expect(refreshes.count).toBe(2);
    vi.advanceTimersByTime(299_999);
    window.dispatchEvent(new Event('focus'));
    expect(refreshes.count).toBe(2);
    vi.advanceTimersByTime(1);
    window.dispatchEvent(new Event('focus'));
    expect(refreshes.count).toBe(3);

    vi.advanceTimersByTime(1_800_000 - 300_000); // the timer ignores focus refreshes
    expect(refreshes.count).toBe(4);
    vi.advanceTimersByTime(1_800_000);
    expect(refreshes.count).toBe(5);
  });
});
