import { useEffect, useRef, type ReactNode } from 'react';
import { FocusScope } from 'react-aria/FocusScope';
import { focusByKey, tabStops } from '../openingFocus';

/** Tab or Shift+Tab, also where the system names the shifted key otherwise (ISO_Left_Tab). */
function isTab(event: KeyboardEvent): boolean {
  return (event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9) && !event.altKey && !event.ctrlKey && !event.metaKey;
}

/**
 * The stop Tab goes to from the focused element: the next of the dialog's controls (the previous
 * one backwards), round from the last to the first; the first (backwards the last) from outside.
 */
export function nextStop(stops: readonly HTMLElement[], focused: Element | null, backwards: boolean): HTMLElement | null {
  if (stops.length === 0) return null;
  const at = focused instanceof HTMLElement ? stops.indexOf(focused) : -1;
  if (at < 0) return backwards ? stops[stops.length - 1]! : stops[0]!;
  return stops[(at + (backwards ? stops.length - 1 : 1)) % stops.length]!;
}

/**
 * Holds the keyboard inside a modal dialog of the page's own (its one child, the element with
 * role "dialog", which takes tabIndex -1): Tab and Shift+Tab go round the dialog's controls,
 * from wherever the focus is; a focus that goes behind the dialog (a press on the overlay) comes
 * back to it; while none of its controls can take the focus (all disabled), the dialog itself
 * holds it. When the dialog goes, the focus goes back to where it was before.
 */
export function KeyboardHold({ children }: { children: ReactNode }) {
  const holder = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const dialog = holder.current?.firstElementChild;
      if (!isTab(event) || !(dialog instanceof HTMLElement)) return;
      const focused = document.activeElement;
      // Another modal dialog over this one keeps its own keys.
      const modal = focused?.closest('[aria-modal="true"]');
      if (modal && modal !== dialog) return;
      event.preventDefault();
      event.stopPropagation();
      focusByKey(nextStop(tabStops(dialog), focused, event.shiftKey) ?? dialog);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);
  return (
    <FocusScope contain restoreFocus>
      <div ref={holder} className="contents">
        {children}
      </div>
    </FocusScope>
  );
}
