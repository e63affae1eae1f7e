import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

// The window's stylesheet takes only the control kit's components that the window uses
// (kit/theme/heroui.css). The build stops when the bundle holds a component of the kit whose
// styles that file leaves out, which would otherwise show that component unstyled.

/** The kit's components whose class names the bundle puts on the page but the list leaves out. */
export function missingKitStyles(listCss: string, moduleIds: Iterable<string>): string[] {
  const listed = new Set([...listCss.matchAll(/@heroui\/styles\/components\/([a-z-]+)\.css/g)].map((m) => m[1]));
  const used = new Set<string>();
  for (const id of moduleIds) {
    const match = /@heroui\/styles\/dist\/components\/([a-z-]+)\//.exec(id.replaceAll('\\', '/'));
    if (match) used.add(match[1]!);
  }
  return [...used].filter((name) => !listed.has(name)).sort();
}

export function kitStylesCovered(listFile: string): Plugin {
  return {
    name: 'korvel-kit-styles-covered',
    apply: 'build',
    generateBundle(_options, bundle) {
      // The modules that made it into the output, not every module the build looked at.
      const kept: string[] = [];
      for (const file of Object.values(bundle))
        if (file.type === 'chunk')
          for (const [id, module] of Object.entries(file.modules)) if (module.renderedLength > 0) kept.push(id);
      const missing = missingKitStyles(readFileSync(listFile, 'utf8'), kept);
      if (missing.length > 0)
        this.error(`kit/theme/heroui.css leaves out the styles of ${missing.join(', ')}: add their lines, in the kit's order`);
    },
  };
}
