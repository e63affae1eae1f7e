import { channelStore } from './channelStore';
import { deviceId } from './inbox';
import { refreshChannel } from './refresh';

export const REFRESH_INTERVAL_MS = 1_800_000;
export const FOCUS_REFRESH_GAP_MS = 300_000;

let started = false;

function refresh(): void {
  // Failures are the refresh's own business; it already logged what matters.
  void refreshChannel().catch(() => false);
}

/** Starts the channel once: a refresh now, every 30 minutes, and on focus at most every 5. */
export function startChannel(appVersion: string, locale: 'vi' | 'en'): void {
  if (started) return;
  started = true;
  channelStore.getState().setEnvironment({ app: 'korvel', appVersion, deviceId: deviceId(), locale, channel: 'stable' });
  refresh();
  setInterval(refresh, REFRESH_INTERVAL_MS);
  let lastFocusRefresh: number | null = null;
  window.addEventListener('focus', () => {
    const now = Date.now();
    if (lastFocusRefresh !== null && now - lastFocusRefresh < FOCUS_REFRESH_GAP_MS) return;
    lastFocusRefresh = now;
    refresh();
  });
}

/** Lets a test start the channel again. */
export function resetChannelStartForTests(): void {
  started = false;
}
