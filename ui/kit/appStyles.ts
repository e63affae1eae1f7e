/** The page's link to the app's stylesheet, which the build marks so (see vite.config.ts). */
const APP_STYLES = 'link[rel="stylesheet"][data-app-styles]';

/**
 * Takes the app's stylesheet for the screen. The page links it for print only, so that the
 * splash paints without waiting for it; the app must not render before it applies. Resolves
 * once the sheet is loaded and applies (also when it failed to load: the app then renders
 * unstyled rather than not at all, and when the page has no such link).
 *
 * A link without its sheet may still be loading, or may have failed before this script ran,
 * and then its error event is gone for good. So a second link to the same sheet, for the
 * screen, is watched from before it is added: whichever of the two settles first decides, and
 * the other link goes.
 */
export function takeAppStyles(doc: Document = document): Promise<void> {
  const link = doc.querySelector<HTMLLinkElement>(APP_STYLES);
  if (!link) return Promise.resolve();
  if (link.sheet) {
    link.media = 'all';
    return Promise.resolve();
  }
  const again = link.cloneNode() as HTMLLinkElement;
  again.removeAttribute('data-app-styles');
  again.media = 'all';
  return new Promise((resolve) => {
    const links = [link, again];
    const settle = (event: Event) => {
      for (const each of links) {
        each.removeEventListener('load', settle);
        each.removeEventListener('error', settle);
      }
      if (event.currentTarget === link) {
        link.media = 'all';
        again.remove();
      } else {
        link.remove();
      }
      resolve();
    };
    for (const each of links) {
      each.addEventListener('load', settle);
      each.addEventListener('error', settle);
    }
    link.after(again);
  });
}
