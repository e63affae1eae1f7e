import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Real-browser tests of the built page (ui/dist), run by `npm run test:browser`.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['browser/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A page under a busy machine may take seconds to draw what a poll waits for; a poll only
    // ever waits as long as it must, so its bound is generous.
    expect: { poll: { timeout: 20_000 } },
  },
});
