// The front end's lint (`npm run lint`): typescript-eslint's recommended rules, no import cycles,
// and the boundaries between the page's parts.
//
//   kit/      the building blocks (controls, bridge, i18n, theme, updater): imports neither app/
//             nor channel/, so either can use it.
//   channel/  the notification channel: builds on kit/.
//   app/      the program's screens, one folder per feature. A feature uses another only through
//             that feature's index.ts, which re-exports the few names the others need: its store,
//             the rules and definitions they share, the views the layout places. Everything else
//             in the folder is its own. app/main.tsx, the page's entry, sits above the features;
//             app/layout has no index.ts, as nothing but main.tsx uses it.
//
// typescript-eslint parses with TypeScript's JavaScript API, which TypeScript 7 does not ship:
// package.json installs TypeScript 6 under the name `typescript` for it, and TypeScript 7 as
// `@typescript/native`, whose `tsc` type-checks the page.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';

const features = ['actions', 'files', 'form', 'groups', 'layout', 'properties', 'save'];

const featureZones = features.flatMap((feature) =>
  features
    .filter((other) => other !== feature)
    .map((other) => ({
      target: `./app/${feature}`,
      from: `./app/${other}`,
      except: ['./index.ts'],
      message: `app/${feature} may use app/${other} only through app/${other}/index.ts.`,
    })),
);

export default defineConfig(
  // Built pages, and public/'s splash script that the page carries as it is.
  { ignores: ['dist/', 'dist-browser/', 'node_modules/', 'public/'] },
  { files: ['eslint.config.js'], extends: [js.configs.recommended] },
  {
    // The page, its tests and benchmarks, the vite and vitest configs and the vite plugins.
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    plugins: { 'import-x': importX },
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
    settings: {
      // Imports resolve as the bundler resolves them, with or without the file's extension.
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.json'] })],
    },
    rules: {
      // A rest pattern is how a component leaves out props it must not pass on.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // Type-only imports count too: a cycle of types still ties the modules into one.
      'import-x/no-cycle': ['error', { includeTypes: true }],
      'import-x/no-self-import': 'error',
      'import-x/no-restricted-paths': [
        'error',
        {
          basePath: import.meta.dirname,
          zones: [
            {
              target: './kit',
              from: ['./app', './channel'],
              message: 'kit/ is shared by the whole page and imports neither app/ nor channel/.',
            },
            ...featureZones,
          ],
        },
      ],
    },
  },
);
