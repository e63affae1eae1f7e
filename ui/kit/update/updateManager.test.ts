import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent, UpdateOffer } from '../shellNet';
import { createUpdateManager, POLL_INTERVAL_MS, STARTUP_DELAY_MS, type ShellUpdater } from './updateManager';
import { isPromptState, showForceDialog, showLaterButton, showUpdateModal, type UpdateState, type UpdateStatus } from './updateStatus';
import { updateStatusStore } from './updateStatusStore';

/** The shell's updater, answering each call when the test says so. */
function fakeUpdater() {
  const deferred = <T,>() => {
    let resolve!: (value: T) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<T>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
  const checks: ReturnType<typeof deferred<UpdateOffer | null>>[] = [];
  const downloads: { offer: UpdateOffer; onEvent: (e: DownloadEvent) => void; done: ReturnType<typeof deferred<void>> }[] = [];
  const installs: { offer: UpdateOffer; done: ReturnType<typeof deferred<void>> }[] = [];
  const updater: ShellUpdater = {
    check: () => {
      const d = deferred<UpdateOffer | null>();
      checks.push(d);
      return d.promise;
    },
    download: (offer, onEvent) => {
      const done = deferred<void>();
      downloads.push({ offer, onEvent, done });
      return done.promise;
    },
    install: (offer) => {
      const done = deferred<void>();
      installs.push({ offer, done });
      return done.promise;
    },
  };
  return { updater, checks, downloads, installs };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

function setup() {
  const shell = fakeUpdater();
  const manager = createUpdateManager(shell.updater);
  const seen: UpdateStatus[] = [];
  manager.onStatusChange((s) => seen.push(s));
  return { ...shell, manager, seen, states: () => seen.map((s) => s.state) };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse('2026-06-10T00:00:00Z'));
  return () => vi.useRealTimers();
});

describe('updateManager', () => {
  it('checks silently 5 s after start and every 6 hours, never while a download runs or is done', async () => {
    const t = setup();
    t.manager.bootstrap();
    t.manager.bootstrap();
    await vi.advanceTimersByTimeAsync(STARTUP_DELAY_MS - 1);
    expect(t.checks).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.checks).toHaveLength(1);
    t.checks[0]!.resolve(null);
    await flush();
    expect(t.seen.at(-1)).toEqual({ state: 'up-to-date', lastCheckedAt: '2026-06-10T00:00:05.000Z' });

    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - STARTUP_DELAY_MS);
    expect(t.checks).toHaveLength(2);
    t.checks[1]!.resolve({ rid: 7, version: '1.2.0' });
    await flush();
    void t.manager.downloadNow();
    await flush();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(t.checks).toHaveLength(2); // downloading
    t.downloads[0]!.done.resolve();
    await flush();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(t.checks).toHaveLength(2); // downloaded
    expect(t.states()).toEqual(['checking', 'up-to-date', 'checking', 'available', 'downloading', 'downloaded']);
  });

  it('follows a download with a length, in percent, and without one, with no percent', async () => {
    const t = setup();
    const check = t.manager.checkNow();
    t.checks[0]!.resolve({ rid: 1, version: '1.2.0' });
    expect(await check).toEqual({ state: 'available', version: '1.2.0' });

    const download = t.manager.downloadNow();
    expect(t.seen.at(-1)).toEqual({ state: 'downloading', version: '1.2.0', progressPercent: 0 });
    const { onEvent, done, offer } = t.downloads[0]!;
    expect(offer.rid).toBe(1);
    onEvent({ event: 'Started', contentLength: 200 });
    onEvent({ event: 'Progress', chunkLength: 50 });
    onEvent({ event: 'Progress', chunkLength: 100 });
    expect(t.seen.slice(-2).map((s) => s.progressPercent)).toEqual([25, 75]);
    onEvent({ event: 'Started', contentLength: null });
    onEvent({ event: 'Progress', chunkLength: 10 });
    expect(t.seen.at(-1)).toEqual({ state: 'downloading', version: '1.2.0', progressPercent: undefined });
    done.resolve();
    await download;
    expect(t.seen.at(-1)).toMatchObject({ state: 'downloaded', version: '1.2.0', lastCheckedAt: '2026-06-10T00:00:00.000Z' });

    const install = t.manager.installNow();
    expect(t.installs[0]!.offer.rid).toBe(1);
    t.installs[0]!.done.resolve();
    await install;
    expect(t.seen.at(-1)!.state).toBe('downloaded'); // the program is closing
  });

  it('turns each failure into the error state with its message, keeping the offer', async () => {
    const t = setup();
    const first = t.manager.checkNow();
    t.checks[0]!.reject('network down');
    expect(await first).toMatchObject({ state: 'error', error: 'network down' });

    const second = t.manager.checkNow();
    t.checks[1]!.resolve({ rid: 2, version: '1.3.0' });
    await second;
    const download = t.manager.downloadNow();
    t.downloads[0]!.done.reject(new Error('signature does not match'));
    await download;
    expect(t.seen.at(-1)).toMatchObject({ state: 'error', error: 'signature does not match', version: '1.3.0' });
    await t.manager.downloadNow(); // only a new check offers it again
    expect(t.downloads).toHaveLength(1);

    const third = t.manager.checkNow();
    t.checks[2]!.resolve({ rid: 3, version: '1.3.0' });
    await third;
    void t.manager.downloadNow();
    t.downloads[1]!.done.resolve();
    await flush();
    const install = t.manager.installNow();
    t.installs[0]!.done.reject({ kind: 'Io', message: 'disk full' });
    await install;
    expect(t.seen.at(-1)).toMatchObject({ state: 'error', error: 'disk full' });
  });

  it('does nothing for a download or install out of turn, and answers checkNow at once while busy', async () => {
    const t = setup();
    await t.manager.downloadNow();
    await t.manager.installNow();
    expect(t.downloads).toHaveLength(0);
    expect(t.installs).toHaveLength(0);

    const check = t.manager.checkNow();
    t.checks[0]!.resolve({ rid: 1, version: '2.0.0' });
    await check;
    await t.manager.installNow();
    expect(t.installs).toHaveLength(0);
    void t.manager.downloadNow();
    expect(await t.manager.checkNow()).toEqual({ state: 'downloading', version: '2.0.0', progressPercent: 0 });
    expect(t.checks).toHaveLength(1);
    await t.manager.downloadNow();
    expect(t.downloads).toHaveLength(1);

    // From "downloaded" a user's check runs and replaces the offer.
    t.downloads[0]!.done.resolve();
    await flush();
    const again = t.manager.checkNow();
    t.checks[1]!.resolve({ rid: 9, version: '2.0.1' });
    expect(await again).toMatchObject({ state: 'available', version: '2.0.1' });
  });

  it('hands out copies and calls the other listeners when one throws', async () => {
    const t = setup();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const order: string[] = [];
    t.manager.onStatusChange(() => {
      order.push('thrower');
      throw new Error('boom');
    });
    const unsubscribe = t.manager.onStatusChange((status) => {
      order.push('last');
      status.state = 'idle';
    });
    const check = t.manager.checkNow();
    t.checks[0]!.resolve(null);
    await check;
    expect(order).toEqual(['thrower', 'last', 'thrower', 'last']);
    expect(errors).toHaveBeenCalledWith('[korvel/update] listener threw:', expect.any(Error));
    expect((await t.manager.getStatus()).state).toBe('up-to-date');
    unsubscribe();
    const next = t.manager.checkNow();
    t.checks[1]!.resolve(null);
    await next;
    expect(order.filter((o) => o === 'last')).toHaveLength(2);
  });
});

describe('updateStatusStore', () => {
  it('keeps a dismissal only while the state stays the same', () => {
    const { setStatus, dismiss } = updateStatusStore.getState();
    setStatus({ state: 'available', version: '1.2.0' });
    dismiss();
    setStatus({ state: 'available', version: '1.2.1' });
    expect(updateStatusStore.getState().dismissed).toBe(true);
    setStatus({ state: 'checking' });
    expect(updateStatusStore.getState().dismissed).toBe(false);
  });
});

describe('visibility rules', () => {
  const states: UpdateState[] = ['idle', 'checking', 'up-to-date', 'available', 'downloading', 'downloaded', 'error'];
  it.each(states)('%s', (state) => {
    const prompt = isPromptState(state);
    expect(prompt).toBe(['available', 'downloading', 'downloaded', 'error'].includes(state));
    expect(showUpdateModal(state, false, false)).toBe(prompt);
    expect(showUpdateModal(state, true, false)).toBe(false);
    expect(showUpdateModal(state, true, true)).toBe(prompt);
    expect(showForceDialog(true, true, state)).toBe(!prompt);
    expect(showForceDialog(true, false, state)).toBe(false);
    expect(showForceDialog(false, true, state)).toBe(false);
  });
  it('offers "later" only when not forced', () => {
    expect([showLaterButton(false), showLaterButton(true)]).toEqual([true, false]);
  });
});
