import { beforeEach, describe, expect, it, vi } from 'vitest';
import { manifest, notice } from '../test/channelFixtures';
import { channelStore } from './channelStore';
import { DEVICE_ID_STORAGE_KEY, deviceId, INBOX_STORAGE_KEY, loadInboxState } from './inbox';
import { isForceUpdateRequired, isUnread, sortNotifications, unreadCount, updatePolicyFor, visibleNotifications } from './rules';
import { manifestSchema } from './schemas';
import type { ChannelEnvironment, ChannelNotification } from './types';

const env: ChannelEnvironment = { app: 'korvel', appVersion: '1.1.6', deviceId: 'dev-1', locale: 'vi', channel: 'stable' };
const NOW = Date.parse('2026-06-10T00:00:00Z');
const at = (text: string) => Date.parse(text);
const parsed = (overrides: Record<string, unknown>) => manifestSchema.parse(manifest(overrides));
const stored = () => JSON.parse(window.localStorage.getItem(INBOX_STORAGE_KEY) ?? 'null') as unknown;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  return () => vi.useRealTimers();
});

describe('inbox state in local storage', () => {
  it.each<[string, string | null, unknown]>([
    ['no value', null, {}],
    ['unparsable text', '{oops', {}],
    ['a list', '[1,2]', {}],
    [
      'entries of every kind',
      JSON.stringify({ a: { readAt: 5, dismissedAt: 'x' }, b: 'not an object', c: { readAt: null } }),
      { a: { readAt: 5, dismissedAt: null }, c: { readAt: null, dismissedAt: null } },
    ],
  ])('loads %s', (_name, text, expected) => {
    if (text !== null) window.localStorage.setItem(INBOX_STORAGE_KEY, text);
    expect(loadInboxState()).toEqual(expected);
  });

  it('keeps the device id once made, and makes a new one when it is empty', () => {
    const first = deviceId();
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    expect(deviceId()).toBe(first);
    window.localStorage.setItem(DEVICE_ID_STORAGE_KEY, '');
    expect(deviceId()).not.toBe('');
  });

  it('falls back to a time-and-random id without the crypto facility', () => {
    Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      expect(deviceId()).toMatch(new RegExp(`^dev-${NOW}-\\d{1,9}$`));
    } finally {
      Reflect.deleteProperty(crypto, 'randomUUID');
    }
  });
});

describe('visible and unread notices', () => {
  const view = (notifications: unknown[], localState = {}, environment: ChannelEnvironment | null = env) => ({
    manifest: parsed({ notifications }),
    environment,
    localState,
  });

  it('shows nothing before the channel starts', () => {
    expect(visibleNotifications(view([notice('a')], {}, null), NOW)).toEqual([]);
  });

  it('hides expired notices, other audiences and dismissed ones unless republished since', () => {
    const state = view(
      [
        notice('live'),
        notice('expired', { expiresAt: '2026-06-09T23:59:59Z' }),
        notice('beta', { audience: { channel: 'beta' } }),
        notice('dismissed', { publishedAt: '2026-06-01T00:00:00Z' }),
        notice('republished', { publishedAt: '2026-06-05T00:00:00Z' }),
      ],
      {
        dismissed: { readAt: at('2026-06-02T00:00:00Z'), dismissedAt: at('2026-06-02T00:00:00Z') },
        republished: { readAt: at('2026-06-02T00:00:00Z'), dismissedAt: at('2026-06-02T00:00:00Z') },
        expired: { readAt: null, dismissedAt: null },
      },
    );
    expect(visibleNotifications(state, NOW).map((n) => n.id)).toEqual(['live', 'republished']);
    // The expired one is unread but not counted; the republished one is unread again.
    expect(unreadCount(state, NOW)).toBe(2);
  });

  it.each<[string, object | undefined, boolean]>([
    ['no entry', undefined, true],
    ['readAt null', { readAt: null, dismissedAt: null }, true],
    ['read after publication', { readAt: at('2026-06-02T00:00:00Z'), dismissedAt: null }, false],
    ['read before a republication', { readAt: at('2026-05-01T00:00:00Z'), dismissedAt: null }, true],
  ])('isUnread with %s', (_name, entry, unread) => {
    const n = parsed({ notifications: [notice('a')] }).notifications[0]!;
    expect(isUnread(n, entry as never)).toBe(unread);
  });

  it('sorts by severity, then the later publication first, else keeps the given order', () => {
    const list = parsed({
      notifications: [
        notice('i-old', { publishedAt: '2026-06-01T00:00:00Z' }),
        notice('w', { severity: 'warning' }),
        notice('i-new', { publishedAt: '2026-06-03T00:00:00Z' }),
        notice('c', { severity: 'critical', publishedAt: '2026-01-01T00:00:00Z' }),
        notice('i-same-1', { publishedAt: '2026-06-02T00:00:00Z' }),
        notice('i-same-2', { publishedAt: '2026-06-02T00:00:00Z' }),
      ],
    }).notifications as ChannelNotification[];
    expect(sortNotifications(list).map((n) => n.id)).toEqual(['c', 'w', 'i-new', 'i-same-1', 'i-same-2', 'i-old']);
  });
});

describe('forced update', () => {
  const policy = { korvel: { min_version: '1.2.0', message_vi: 'Bản cũ' } };
  it.each<[string, number, ChannelEnvironment | null, string, object, boolean]>([
    ['below the minimum', 3, env, '1.1.9', policy, true],
    ['at the minimum', 3, env, '1.2.0', policy, false],
    ['the default manifest version 0', 0, env, '1.1.9', policy, false],
    ['no environment', 3, null, '1.1.9', policy, false],
    ['a policy for another app only', 3, env, '1.1.9', { velmora: { min_version: '9.0.0' } }, false],
  ])('%s', (_name, version, environment, appVersion, update_policy, forced) => {
    const state = {
      manifest: parsed({ manifest_version: version, update_policy }),
      environment: environment && { ...environment, appVersion },
      localState: {},
    };
    expect(isForceUpdateRequired(state)).toBe(forced);
    if (environment && 'korvel' in update_policy) expect(updatePolicyFor(state)?.min_version).toBe('1.2.0');
  });
});

describe('channelStore', () => {
  const start = (notifications: unknown[]) => {
    channelStore.getState().setEnvironment(env);
    channelStore.getState().setManifest(parsed({ notifications }));
  };

  it('marks read and dismisses once, keeping the first times', () => {
    start([notice('a'), notice('b')]);
    const { markRead, dismiss } = channelStore.getState();
    markRead('a');
    vi.setSystemTime(NOW + 1000);
    markRead('a');
    dismiss('a');
    dismiss('b');
    vi.setSystemTime(NOW + 2000);
    dismiss('b');
    expect(channelStore.getState().localState).toEqual({
      a: { readAt: NOW, dismissedAt: NOW + 1000 },
      b: { readAt: NOW + 1000, dismissedAt: NOW + 1000 },
    });
    expect(stored()).toEqual(channelStore.getState().localState);
  });

  it('marks every visible unread notice read at once and leaves others alone', () => {
    start([notice('a'), notice('b'), notice('gone', { expiresAt: '2026-06-01T00:00:00Z' })]);
    channelStore.getState().dismiss('b');
    vi.setSystemTime(NOW + 5);
    channelStore.getState().markAllRead();
    expect(channelStore.getState().localState).toEqual({ a: { readAt: NOW + 5, dismissedAt: null }, b: { readAt: NOW, dismissedAt: NOW } });
    expect(unreadCount(channelStore.getState(), NOW + 5)).toBe(0);
  });

  it('prunes the inbox to the notices of a newly accepted manifest and saves it', () => {
    start([notice('a'), notice('b')]);
    channelStore.getState().markRead('a');
    channelStore.getState().markRead('b');
    window.localStorage.removeItem(INBOX_STORAGE_KEY);
    channelStore.getState().setManifest(parsed({ manifest_version: 2, notifications: [notice('b')] }));
    expect(Object.keys(channelStore.getState().localState)).toEqual(['b']);
    expect(stored()).toEqual({ b: { readAt: NOW, dismissedAt: null } });
    // Nothing to remove: nothing written.
    window.localStorage.removeItem(INBOX_STORAGE_KEY);
    channelStore.getState().setManifest(parsed({ manifest_version: 3, notifications: [notice('b'), notice('c')] }));
    expect(stored()).toBeNull();
  });

  it('opens, toggles and closes the tray', () => {
    const { toggleTray, closeTray } = channelStore.getState();
    toggleTray();
    expect(channelStore.getState().trayOpen).toBe(true);
    toggleTray();
    toggleTray();
    closeTray();
    expect(channelStore.getState().trayOpen).toBe(false);
  });
});
