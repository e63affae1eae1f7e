import { useEffect, useRef, useState } from 'react';
import { pageComposited, restFrame, type RestFrame } from './restFrame';

/**
 * For a list in a composited page: whether to draw the unseen layer, its ref, and the function
 * to call on each scroll, pointer crossing or finished transition of the list (every render
 * stirs it too). Not composited, nothing is drawn and nothing is watched.
 */
export function useRestFrame() {
  const [composited] = useState(pageComposited);
  const layerRef = useRef<HTMLDivElement | null>(null);
  const watch = useRef<RestFrame | null>(null);
  useEffect(() => {
    const layer = layerRef.current;
    if (!layer) return;
    const rest = restFrame(layer);
    watch.current = rest;
    return () => {
      rest.stop();
      watch.current = null;
    };
  }, [composited]);
  useEffect(() => watch.current?.stir());
  return { composited, layerRef, stir: () => watch.current?.stir() };
}
