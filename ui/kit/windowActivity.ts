/** The root element's attribute while the window is inactive. */
export const INACTIVE_ATTRIBUTE = 'data-inactive';

/**
 * Marks the page as inactive (`data-inactive` on the root element) while the window is hidden
 * or does not have the focus, so that decorative motion can rest; the user sees none of it
 * then, and an idle window should cost nothing. Gives the function that stops watching.
 */
export function watchWindowActivity(win: Window = window): () => void {
  const doc = win.document;
  const update = () => {
    const inactive = doc.visibilityState === 'hidden' || !doc.hasFocus();
    doc.documentElement.toggleAttribute(INACTIVE_ATTRIBUTE, inactive);
  };
  const events = ['focus', 'blur'] as const;
  for (const name of events) win.addEventListener(name, update);
  doc.addEventListener('visibilitychange', update);
  update();
  return () => {
    for (const name of events) win.removeEventListener(name, update);
    doc.removeEventListener('visibilitychange', update);
  };
}
