import { createContext, useContext, useEffect, type ReactNode } from 'react';
import type { UpdateBridge } from './updateStatus';
import { updateStatusStore } from './updateStatusStore';

const UpdateBridgeContext = createContext<UpdateBridge | null>(null);

export function UpdateBridgeProvider({ bridge, children }: { bridge: UpdateBridge; children: ReactNode }) {
  return <UpdateBridgeContext.Provider value={bridge}>{children}</UpdateBridgeContext.Provider>;
}

export function useUpdateBridge(): UpdateBridge {
  const bridge = useContext(UpdateBridgeContext);
  if (!bridge) throw new Error('useUpdateBridge needs an UpdateBridgeProvider above it');
  return bridge;
}

/** Keeps `updateStatusStore` in step with the bridge while mounted. */
export function UpdateStatusSync() {
  const bridge = useUpdateBridge();
  useEffect(() => {
    let gone = false;
    bridge
      .getStatus()
      .then((status) => {
        if (!gone) updateStatusStore.getState().setStatus(status);
      })
      .catch((error: unknown) => console.error('initial update sync failed:', error));
    const unsubscribe = bridge.onStatusChange((status) => updateStatusStore.getState().setStatus(status));
    return () => {
      gone = true;
      unsubscribe();
    };
  }, [bridge]);
  return null;
}
