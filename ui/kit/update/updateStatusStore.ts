import { create } from 'zustand';
import type { UpdateStatus } from './updateStatus';

export interface UpdateStatusState {
  status: UpdateStatus;
  dismissed: boolean;
  setStatus: (status: UpdateStatus) => void;
  dismiss: () => void;
}

export const updateStatusStore = create<UpdateStatusState>()((set) => ({
  status: { state: 'idle' },
  dismissed: false,
  // A dismissal holds only while the state stays the same.
  setStatus: (status) => set((s) => ({ status, dismissed: s.dismissed && s.status.state === status.state })),
  dismiss: () => set({ dismissed: true }),
}));
