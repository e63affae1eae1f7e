import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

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

export default defineConfig({
  root: here,
  plugins: [react(), tailwindcss(), splashVersion()],
  build: {
    outDir: 'dist',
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
    include: ['app/**/*.test.{ts,tsx}', 'kit/**/*.test.{ts,tsx}', 'channel/**/*.test.{ts,tsx}'],
    setupFiles: ['./test/setup.ts'],
    restoreMocks: true,
  },
});
