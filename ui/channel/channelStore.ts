import { create } from 'zustand';
import { defaultManifest } from './defaultManifest';
import { dismissEntry, loadInboxState, markEntryRead, pruneInbox, saveInboxState } from './inbox';
import { isPlaceholderRootKey } from './rootKey';
import { visibleNotifications } from './rules';
import type { ChannelEnvironment, InboxState, Manifest } from './types';

export interface ChannelState {
  manifest: Manifest;
  status: { placeholderRootKey: boolean };
  environment: ChannelEnvironment | null;
  localState: InboxState;
  trayOpen: boolean;
  setManifest: (manifest: Manifest) => void;
  setEnvironment: (environment: ChannelEnvironment) => void;
  markRead: (id: string) => void;
  markAllRead: () => void;
  dismiss: (id: string) => void;
  closeTray: () => void;
  toggleTray: () => void;
}

export const channelStore = create<ChannelState>()((set, get) => ({
  manifest: defaultManifest(),
  status: { placeholderRootKey: isPlaceholderRootKey() },
  environment: null,
  localState: loadInboxState(),
  trayOpen: false,
  setManifest: (manifest) => {
    const current = get().localState;
    const pruned = pruneInbox(
      current,
      manifest.notifications.map((n) => n.id),
    );
    if (pruned !== current) {
      saveInboxState(pruned);
      set({ manifest, localState: pruned });
    } else {
      set({ manifest });
    }
  },
  setEnvironment: (environment) => set({ environment }),
  markRead: (id) => {
    const entry = markEntryRead(get().localState[id], Date.now());
    if (!entry) return;
    const localState = { ...get().localState, [id]: entry };
    saveInboxState(localState);
    set({ localState });
  },
  markAllRead: () => {
    const now = Date.now();
    const state = get();
    const localState = { ...state.localState };
    let changed = false;
    for (const notice of visibleNotifications(state, now)) {
      const entry = localState[notice.id];
      if (entry && entry.readAt !== null) continue;
      localState[notice.id] = { readAt: now, dismissedAt: entry?.dismissedAt ?? null };
      changed = true;
    }
    if (!changed) return;
    saveInboxState(localState);
    set({ localState });
  },
  dismiss: (id) => {
    const entry = dismissEntry(get().localState[id], Date.now());
    if (!entry) return;
    const localState = { ...get().localState, [id]: entry };
    saveInboxState(localState);
    set({ localState });
  },
  closeTray: () => set({ trayOpen: false }),
  toggleTray: () => set((s) => ({ trayOpen: !s.trayOpen })),
}));

