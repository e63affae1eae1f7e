import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { kitStylesCovered } from './vite-plugins/kitStyles.ts';

const here = fileURLToPath(new URL('.', import.meta.url));

// The version the shell reports is the one in the application configuration; the splash shows the same.
function programVersion(): string {
  const config: unknown = JSON.parse(readFileSync(new URL('../config/korvel.json', import.meta.url), 'utf8'));
  const version = typeof config === 'object' && config !== null ? Reflect.get(config, 'version') : undefined;
  if (typeof version !== 'string' || !/^\d+\.\d+\.\d+$/.test(version))
    throw new Error('../config/korvel.json has no "version" of the form x.y.z');
  return version;
}

// Writes the version into the splash corner of the page.
function splashVersion(): Plugin {
  const version = programVersion();
  return {
    name: 'korvel-splash-version',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => html.replaceAll('%KORVEL_VERSION%', version),
    },
  };
}

// The app's stylesheet (half a megabyte) must not hold back the splash, which has its own styles
// in the page: it is linked for print, which browsers neither wait for before painting nor make
// scripts wait for, and the bundle takes it for the screen before it renders (kit/appStyles.ts).
// Only the program's page: the browser tests' own pages have no splash and keep a plain link.
function stylesheetAfterSplash(): Plugin {
  return {
    name: 'korvel-stylesheet-after-splash',
    transformIndexHtml: {
      order: 'post',
      handler: (html, { path }) => {
        if (path !== '/index.html') return html;
        const links = html.match(/<link rel="stylesheet"[^>]*>/g) ?? [];
        if (links.length !== 1) throw new Error(`the page should link one stylesheet, not ${links.length}`);
        return html.replace(links[0]!, links[0]!.replace(/>$/, ' media="print" data-app-styles>'));
      },
    },
  };
}

// The key that signs the notification channel's key sets (64 hex digits; 64 zeros switch the
// channel off) and the host of the maker's API service. A release sets both (config/README.md).
const PLACEHOLDER_ROOT_KEY = '0'.repeat(64);
// The browser tests' own root key; its private half lives in browser/channelFixture.ts.
const BROWSER_TEST_ROOT_KEY = '08854c2b6421f47cd482603388566ee8cf549e3e5a1b8cf2cb3ecf09454ac705';

export default defineConfig(({ mode }) => ({
  root: here,
  plugins: [react(), tailwindcss(), splashVersion(), stylesheetAfterSplash(), kitStylesCovered(fileURLToPath(new URL('./kit/theme/heroui.css', import.meta.url)))],
  // Unit tests set these themselves.
  define:
    mode === 'test'
      ? {}
      : {
          __KORVEL_CHANNEL_ROOT_KEY__: JSON.stringify(
            mode === 'browser-test' ? BROWSER_TEST_ROOT_KEY : (process.env.KORVEL_CHANNEL_ROOT_KEY ?? PLACEHOLDER_ROOT_KEY),
          ),
          __KORVEL_API_HOST__: JSON.stringify(process.env.KORVEL_API_HOST || 'api.quorvane.com'),
        },
  build: {
    // The browser tests build with their own root key, never into the folder the program embeds.
    outDir: mode === 'browser-test' ? 'dist-browser' : 'dist',
    emptyOutDir: true,
    // The shell embeds exactly five files; keep every asset out of separate files.
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    modulePreload: false,
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['app/**/*.test.{ts,tsx}', 'kit/**/*.test.{ts,tsx}', 'channel/**/*.test.{ts,tsx}', 'vite-plugins/**/*.test.ts'],
    setupFiles: ['./test/setup.ts'],
    restoreMocks: true,
    // Rendering the kit's controls in the DOM emulation takes seconds on a busy machine; the
    // limits only catch a test that hangs.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
}));
