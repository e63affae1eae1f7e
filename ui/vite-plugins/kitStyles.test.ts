import { describe, expect, it } from 'vitest';
import { missingKitStyles } from './kitStyles';

describe('missingKitStyles', () => {
  const list = `@import '@heroui/styles/components/button.css' layer(components);
@import '@heroui/styles/components/tooltip.css' layer(components);`;
  it.each([
    { ids: ['/n/node_modules/@heroui/styles/dist/components/button/index.js'], missing: [] },
    {
      ids: [
        '/n/node_modules/@heroui/styles/dist/components/tooltip/tooltip.styles.js',
        'C:\\n\\node_modules\\@heroui\\styles\\dist\\components\\toast\\index.js',
        '/n/node_modules/@heroui/styles/dist/components/accordion/index.js',
        '/n/node_modules/@heroui/react/dist/components/accordion/index.js',
      ],
      missing: ['accordion', 'toast'],
    },
  ])('names the components the bundle holds and the list lacks: $missing', ({ ids, missing }) => {
    expect(missingKitStyles(list, ids)).toEqual(missing);
  });
});
