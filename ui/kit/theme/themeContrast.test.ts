import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// The theme's colours where they carry text, checked against every ground they stand on in each
// theme, hover included (the browser's audit sees a hover only when a screen happens to show it).
const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'theme.css'), 'utf8');

/** The `--k-` tokens of the first rule with this selector. */
function tokens(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf('}', start));
  return Object.fromEntries([...body.matchAll(/--k-([\w-]+):\s*([^;]+);/g)].map((m) => [m[1]!, m[2]!.trim()]));
}
const light = tokens(':root');
const dark = { ...light, ...tokens('.dark') };

type Rgb = [number, number, number];
const rgb = (value: string): Rgb =>
  value.startsWith('#')
    ? [1, 3, 5].map((i) => parseInt(value.slice(i, i + 2), 16)) as Rgb
    : (value.split(/\s+/).map(Number) as Rgb);
/** A colour at this opacity laid over a ground. */
const over = (colour: Rgb, alpha: number, ground: Rgb): Rgb => colour.map((c, i) => c * alpha + ground[i]! * (1 - alpha)) as Rgb;
const luminance = (c: Rgb) => {
  const [r, g, b] = c.map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
};
const ratio = (a: Rgb, b: Rgb) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
};

describe('theme colours that carry text', () => {
  it('keeps the accent and danger colours themselves for fills, tints and glyphs', () => {
    expect([light.accent, light['accent-hover'], light['accent-foreground'], light.danger]).toEqual(['#007aff', '#2e94ff', '#f3f5f8', '#ff453a']);
  });

  // The kit draws the danger button's text in its own #fcfcfc.
  it.each([
    [light['accent-foreground']!, 'accent-strong'],
    [light['accent-foreground']!, 'accent-strong-hover'],
    ['#fcfcfc', 'danger-strong'],
    ['#fcfcfc', 'danger-strong-hover'],
  ])('reads at 4.5:1: %s on the filled %s', (text, fill) => {
    expect(ratio(rgb(text), rgb(light[fill]!))).toBeGreaterThanOrEqual(4.5);
  });

  it.each([
    ['light', light],
    ['dark', dark],
  ])('reads at 4.5:1 in the %s theme: accent and danger text on the panels, their hover and the tints', (_, t) => {
    const [background, surface, surface2] = [rgb(t.background!), rgb(t.surface!), rgb(t['surface-2']!)];
    const plain = [background, surface, over(surface2, 0.6, surface)];
    const grounds = {
      'accent-ink': [...plain, surface2, ...[0.07, 0.12].map((a) => over(rgb(t.accent!), a, surface))],
      'danger-ink': [...plain, over(rgb(t.danger!), 0.1, background)],
    };
    for (const [ink, under] of Object.entries(grounds))
      for (const ground of under) expect(ratio(rgb(t[ink]!), ground), `${ink} on ${ground.map(Math.round).join(' ')}`).toBeGreaterThanOrEqual(4.5);
  });
});
