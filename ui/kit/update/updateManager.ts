// The one update manager of the front end: when to check, following the download, installing.
import { updaterCheck, updaterDownload, updaterInstall, type DownloadEvent, type UpdateOffer } from '../shellNet';
import type { UpdateBridge, UpdateStatus } from './updateStatus';

export const STARTUP_DELAY_MS = 5_000;
export const POLL_INTERVAL_MS = 21_600_000;

/** The shell's updater as the manager uses it. */
export interface ShellUpdater {
  check(): Promise<UpdateOffer | null>;
  download(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(offer: UpdateOffer): Promise<void>;
}

const shellUpdater: ShellUpdater = { check: updaterCheck, download: updaterDownload, install: updaterInstall };

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  const message: unknown = typeof error === 'object' && error !== null ? Reflect.get(error, 'message') : undefined;
  if (typeof message === 'string') return message;
  return String(error);
}

export interface UpdateManager extends UpdateBridge {
  bootstrap(): void;
  silentCheck(): Promise<void>;
  runCheck(): Promise<void>;
}

export function createUpdateManager(updater: ShellUpdater = shellUpdater): UpdateManager {
  let status: UpdateStatus = { state: 'idle' };
  const listeners: ((status: UpdateStatus) => void)[] = [];
  let pending: UpdateOffer | null = null;
  let startupTimer: ReturnType<typeof setTimeout> | null = null;
  let pollTimer: ReturnType<typeof setInterval> | null = null;
  let polling = false;

  const copy = (): UpdateStatus => ({ ...status });
  const now = () => new Date().toISOString();

  function update(change: UpdateStatus): void {
    status = { ...status, ...change };
    for (const listener of [...listeners]) {
      try {
        listener(copy());
      } catch (error) {
        console.error('[korvel/update] listener threw:', error);
      }
    }
  }

  async function runCheck(): Promise<void> {
    if (polling) return;
    polling = true;
    update({ state: 'checking' });
    try {
      const offer = await updater.check();
      if (!offer) {
        update({ state: 'up-to-date', lastCheckedAt: now() });
      } else {
        pending = offer;
        update({ state: 'available', version: offer.version });
      }
    } catch (error) {
      update({ state: 'error', error: messageOf(error), lastCheckedAt: now() });
    } finally {
      polling = false;
    }
  }

  async function silentCheck(): Promise<void> {
    if (polling || status.state === 'downloading' || status.state === 'downloaded') return;
    await runCheck().catch(() => undefined);
  }

  async function downloadNow(): Promise<void> {
    const offer = pending;
    if (status.state !== 'available' || !offer || polling) return;
    polling = true;
    const version = offer.version;
    update({ state: 'downloading', version, progressPercent: 0 });
    let total = 0;
    let received = 0;
    try {
      await updater.download(offer, (event) => {
        if (event.event === 'Started') {
          total = event.contentLength ?? 0;
          received = 0;
        } else if (event.event === 'Progress') {
          received += event.chunkLength;
          update({ state: 'downloading', version, progressPercent: total > 0 ? (received / total) * 100 : undefined });
        }
      });
      update({ state: 'downloaded', version, lastCheckedAt: now() });
    } catch (error) {
      update({ state: 'error', error: messageOf(error), lastCheckedAt: now() });
    } finally {
      polling = false;
    }
  }

  async function installNow(): Promise<void> {
    const offer = pending;
    if (status.state !== 'downloaded' || !offer) return;
    try {
      await updater.install(offer);
    } catch (error) {
      update({ state: 'error', error: messageOf(error), lastCheckedAt: now() });
    }
  }

  return {
    getStatus: async () => copy(),
    onStatusChange(listener) {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
    async checkNow() {
      await runCheck();
      return copy();
    },
    downloadNow,
    installNow,
    bootstrap() {
      if (startupTimer !== null || pollTimer !== null) return;
      startupTimer = setTimeout(() => void silentCheck(), STARTUP_DELAY_MS);
      pollTimer = setInterval(() => void silentCheck(), POLL_INTERVAL_MS);
    },
    silentCheck,
    runCheck,
  };
}

export const updateManager: UpdateManager = createUpdateManager();
