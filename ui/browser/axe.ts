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
 * The serious and critical accessibility violations axe-core finds on the page as it stands,
 * each rule with where it was found; every one is a fault. The page's policy does not apply to
 * a script the test evaluates, so axe is brought in that way.
 */
export async function seriousViolations(page: Page): Promise<AxeProblem[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    type Data = { fgColor?: string; bgColor?: string; contrastRatio?: number } | null;
    type Node = { target: string[]; html: string; any: { data?: Data }[] };
    const axe = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<{ violations: { id: string; impact: string | null; help: string; nodes: Node[] }[] }> } }).axe;
    const { violations } = await axe.run(document, { resultTypes: ['violations'] });
    const colours = (n: Node) => n.any.find((a) => a.data?.contrastRatio !== undefined)?.data ?? null;
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({
        rule: v.id,
        impact: v.impact!,
        help: v.help,
        where: v.nodes.map((n) => {
          const d = colours(n);
          return `${n.html.slice(0, 120)}${d ? ` ${d.fgColor} on ${d.bgColor} = ${d.contrastRatio}` : ''}`;
        }),
      }));
  });
}
