import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

const axeSource: string = (createRequire(import.meta.url)('axe-core') as { source: string }).source;

export interface AxeProblem {
  rule: string;
  impact: string;
  help: string;
  /** Per place: the element's start and, for contrast, the colours and their ratio. */
  where: string[];
}

/**
 * What the window draws as it is meant to and axe still counts as serious, each with why it
 * stands: a rule, and the places (a selector the element matches, or the colour pair) it covers.
 * Everything else found is a fault.
 */
const standing: { rule: string; why: string; selector?: string; colours?: [string, string][] }[] = [
  {
    rule: 'color-contrast',
    why: "the theme's own accent and danger colours: text on the accent, and the accent or danger colour as text",
    colours: [
      ['#f3f5f8', '#007aff'],
      ['#f3f5f8', '#2e94ff'],
      ['#fcfcfc', '#ff453a'],
      ['#007aff', '*'],
      ['#ff453a', '*'],
    ],
  },
  { rule: 'color-contrast', why: 'a property or group being dragged is faded on purpose', selector: '.opacity-40 *, .opacity-40' },
  { rule: 'color-contrast', why: "the kit's soft type badges, tinted from the accent and success colours", selector: '.chip__label' },
  { rule: 'nested-interactive', why: 'a notice row is a button that holds its link and dismiss buttons', selector: '[data-notice-id]' },
  { rule: 'nested-interactive', why: 'a saved file row is a button that holds its folder button', selector: 'li[data-status] [role="button"], li[aria-posinset] [role="button"]' },
  { rule: 'label-content-name-mismatch', why: 'the bell is named by its title; its badge shows a count', selector: 'button[aria-haspopup="dialog"][title]' },
];

/**
 * The serious and critical accessibility violations axe-core finds on the page as it stands,
 * less those the window has by design (above): each rule with where it was found. The page's
 * policy does not apply to a script the test evaluates, so axe is brought in that way.
 */
export async function seriousViolations(page: Page): Promise<AxeProblem[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  return page.evaluate(async (standing) => {
    type Data = { fgColor?: string; bgColor?: string; contrastRatio?: number } | null;
    type Node = { target: string[]; html: string; any: { data?: Data }[] };
    const axe = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<{ violations: { id: string; impact: string | null; help: string; nodes: Node[] }[] }> } }).axe;
    const { violations } = await axe.run(document, { resultTypes: ['violations'] });
    const colours = (n: Node) => n.any.find((a) => a.data?.contrastRatio !== undefined)?.data ?? null;
    const stands = (rule: string, n: Node) =>
      standing.some((s) => {
        if (s.rule !== rule) return false;
        const element = document.querySelector(n.target.join(' '));
        if (s.selector) return element?.matches(s.selector) ?? false;
        const d = colours(n);
        return !!d && (s.colours ?? []).some(([fg, bg]) => d.fgColor === fg && (bg === '*' || d.bgColor === bg));
      });
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ v, nodes: v.nodes.filter((n) => !stands(v.id, n)) }))
      .filter(({ nodes }) => nodes.length > 0)
      .map(({ v, nodes }) => ({
        rule: v.id,
        impact: v.impact!,
        help: v.help,
        where: nodes.map((n) => {
          const d = colours(n);
          return `${n.html.slice(0, 120)}${d ? ` ${d.fgColor} on ${d.bgColor} = ${d.contrastRatio}` : ''}`;
        }),
      }));
  }, standing);
}
