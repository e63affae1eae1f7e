import { useEffect, type RefObject } from 'react';
import { setInteractionModality } from 'react-aria/useFocusVisible';

const CONTROLS = [
  'input:not([disabled]):not([type="hidden"])',
  'textarea:not([disabled])',
  'select:not([disabled])',
  'button:not([disabled])',
  'a[href]',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** Whether Tab reaches the element: drawn, in the tab order, not inert or hidden. */
function reachable(element: HTMLElement): boolean {
  return (
    element.getAttribute('tabindex') !== '-1' &&
    element.getClientRects().length > 0 &&
    element.closest('[inert], [aria-hidden="true"]') === null
  );
}

/** The controls inside the element that Tab stops at, in document order. */
export function tabStops(within: HTMLElement): HTMLElement[] {
  return [...within.querySelectorAll<HTMLElement>(CONTROLS)].filter(reachable);
}

/**
 * The control a dialog's user starts on: the first one of its body, else of its footer, else
 * any (the close button at its corner comes last).
 */
export function firstControl(dialog: HTMLElement): HTMLElement | null {
  const controls = tabStops(dialog);
  const within = (slot: string) => controls.find((c) => c.closest(`[data-slot="${slot}"]`) !== null);
  const first = within('modal-body') ?? within('modal-footer') ?? controls.find((c) => c.closest('[data-slot="modal-close-trigger"]') === null) ?? controls[0] ?? null;
  // A list is entered at its selected option (else its first), where its own focus goes.
  if (first?.getAttribute('role') === 'listbox')
    return first.querySelector<HTMLElement>('[role="option"][aria-selected="true"]') ?? first.querySelector<HTMLElement>('[role="option"]') ?? first;
  return first;
}

/**
 * Puts the focus on an element as keys move it, drawn as the keyboard's focus is. The kit's
 * controls draw their ring from the modality; plain elements from the mark set here, which goes
 * with the focus: a script's focus after a click is not :focus-visible for the browser, though
 * the user moved it by a key.
 */
export function focusByKey(element: HTMLElement, options?: FocusOptions): void {
  element.setAttribute('data-key-focus', '');
  element.addEventListener('blur', () => element.removeAttribute('data-key-focus'), { once: true });
  element.focus(options);
}

/**
 * A dialog that opens puts the focus on its first control, drawn as the keyboard's focus is,
 * so that the user sees where keys go however the dialog was opened. `within` is the dialog or
 * an element inside it.
 */
export function useOpeningFocus(within: RefObject<HTMLElement | null>, open: boolean): void {
  useEffect(() => {
    if (!open) return;
    // A frame later: a list inside fills itself in a second pass. Whatever the dialog's own
    // focus scope took first (its first tab stop, for a list the list itself) then gives way to
    // the first control.
    const frame = requestAnimationFrame(() => {
      const element = within.current?.closest<HTMLElement>('[role="dialog"], [role="alertdialog"]') ?? within.current;
      const target = element ? firstControl(element) : null;
      if (!target) return;
      setInteractionModality('keyboard');
      focusByKey(target, { preventScroll: true });
    });
    return () => cancelAnimationFrame(frame);
  }, [within, open]);
}
