import { openUrl } from '../kit/shellNet';

const ALLOWED_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** Hands a notice's link to the system: web, mail and telephone links only. */
export async function openCallToAction(url: string): Promise<void> {
  let scheme: string;
  try {
    scheme = new URL(url).protocol.toLowerCase();
  } catch {
    throw new Error(`not an address: ${url}`);
  }
  if (!ALLOWED_SCHEMES.has(scheme)) throw new Error(`links of the kind "${scheme}" are not opened: ${url}`);
  await openUrl(url);
}
