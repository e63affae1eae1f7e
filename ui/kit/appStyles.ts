/** The page's link to the app's stylesheet, which the build marks so (see vite.config.ts). */
const APP_STYLES = 'link[rel="stylesheet"][data-app-styles]';

/**
 * Takes the app's stylesheet for the screen. The page links it for print only, so that the
 * splash paints without waiting for it; the app must not render before it applies. Resolves
 * once the sheet is loaded and applies (also when it failed to load: the app then renders
 * unstyled rather than not at all, and when the page has no such link).
 */
export function takeAppStyles(doc: Document = document): Promise<void> {
  const link = doc.querySelector<HTMLLinkElement>(APP_STYLES);
  if (!link) return Promise.resolve();
  const apply = () => {
    link.media = 'all';
  };
  if (link.sheet) {
    apply();
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    const done = () => {
      link.removeEventListener('load', done);
      link.removeEventListener('error', done);
      apply();
      resolve();
    };
    link.addEventListener('load', done);
    link.addEventListener('error', done);
  });
}
