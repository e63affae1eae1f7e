import { useEffect, useState } from 'react';
import { flushSync } from 'react-dom';

/**
 * How many of a view's parts to draw. A view of several heavy parts, drawn all at once when it
 * appears, takes one frame long enough for the window to stop answering; so when it appears it
 * draws its first part, and one part more each frame after. A view that is there from the start
 * draws every part at once. Each part is drawn within its frame's callback, before the frame is
 * laid out and painted, so the parts keep pace with the frames.
 */
export function useStagedReveal(parts: number, shown: boolean): number {
  const [drawn, setDrawn] = useState(shown ? parts : 0);
  const count = shown ? Math.max(drawn, 1) : 0;
  useEffect(() => {
    if (!shown) {
      setDrawn(0);
      return;
    }
    if (count >= parts) return;
    const frame = requestAnimationFrame(() => flushSync(() => setDrawn(count + 1)));
    return () => cancelAnimationFrame(frame);
  }, [shown, count, parts]);
  return count;
}
