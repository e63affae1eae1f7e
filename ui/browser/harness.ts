import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContextOptions, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

// The browser tests' own build (`vite build --mode browser-test`): the page with a test channel key.
export const distDir = fileURLToPath(new URL('../dist-browser', import.meta.url));
export const artifactsDir = fileURLToPath(new URL('../../e2e/artifacts', import.meta.url));

/** Every file of the build, by its path from the site root ("/index.html"). */
export function distFiles(root = distDir): Map<string, Buffer> {
  if (root === distDir && !existsSync(join(distDir, 'index.html')))
    throw new Error('ui/dist-browser is missing: run `npx vite build --mode browser-test` first');
  const files = new Map<string, Buffer>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else files.set('/' + relative(root, full).split('\\').join('/'), readFileSync(full));
    }
  };
  walk(root);
  return files;
}

const sha256 = (bytes: Buffer) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

/** The page's content security policy as the shell sends it, with both script hashes. */
export function contentSecurityPolicy(files: Map<string, Buffer>): string {
  const bundle = [...files.keys()].find((key) => key.startsWith('/assets/') && key.endsWith('.js'));
  const boot = files.get('/splash-boot.js');
  if (!bundle || !boot) throw new Error('the build lacks the bundle or the start script');
  return [
    "default-src 'self'",
    `script-src 'self' ${sha256(files.get(bundle)!)} ${sha256(boot)}`,
    "style-src 'self' 'unsafe-inline'",
    "connect-src 'self' ipc:",
    "img-src 'self' data: blob: asset:",
    "font-src 'self' data:",
    "object-src 'none'",
    "base-uri 'self'",
    "frame-ancestors 'none'",
    "form-action 'none'",
    "frame-src 'none'",
    "worker-src 'none'",
  ].join('; ');
}

const contentTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

/** Serves the build on 127.0.0.1 the way the shell does: fixed files, the policy on the page. */
export function serveDist(): Promise<{ origin: string; close: () => Promise<void> }> {
  const files = distFiles();
  return serveFiles(files, contentSecurityPolicy(files));
}

/**
 * Builds a test page of ui/browser/pages with the program's build settings into a folder of its
 * own and serves it; the page is at origin + "/browser/pages/" + name.
 */
export async function serveTestPage(name: string): Promise<{ origin: string; close: () => Promise<void> }> {
  const { build } = await import('vite');
  const outDir = mkdtempSync(join(tmpdir(), 'korvel-page-'));
  await build({
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      rolldownOptions: { input: fileURLToPath(new URL(`./pages/${name}`, import.meta.url)) },
    },
  });
  const served = await serveFiles(distFiles(outDir), null);
  return {
    origin: served.origin,
    close: async () => {
      await served.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

async function serveFiles(files: Map<string, Buffer>, policy: string | null): Promise<{ origin: string; close: () => Promise<void> }> {
  const server: Server = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://localhost').pathname;
    const key = path === '/' ? '/index.html' : path;
    const body = files.get(key);
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    const headers: Record<string, string> = { 'content-type': contentTypes[extname(key)] ?? 'application/octet-stream' };
    if (policy && key.endsWith('.html')) headers['content-security-policy'] = policy;
    response.writeHead(200, headers).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // The browser's own look-ups (its updater's host) answered "not found" without DNS: the
      // pages come from 127.0.0.1, and nothing else is asked of the network.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
    ],
  });
}

/**
 * For a test file: a server of the pages and one Chromium, both ready before its first test and
 * closed after its last. `serve` defaults to the build; `timeout` is the hook's own, if it needs one.
 */
export function useBrowser(
  serve: () => Promise<{ origin: string; close: () => Promise<void> }> = serveDist,
  timeout?: number,
): { readonly browser: Browser; readonly origin: string } {
  let browser: Browser | undefined;
  let server: { origin: string; close: () => Promise<void> } | undefined;
  beforeAll(async () => {
    server = await serve();
    browser = await launchChromium();
  }, timeout);
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get browser() {
      if (!browser) throw new Error('the browser is not started yet');
      return browser;
    },
    get origin() {
      if (!server) throw new Error('the pages are not served yet');
      return server.origin;
    },
  };
}

export interface Splash {
  width: string | null;
  status: string | null;
  present: boolean;
  fading: boolean;
  busy: boolean;
}

/**
 * A page on a paused clock. `at(ms)` moves the page's clock to ms after the start script ran;
 * nothing runs by itself between two calls.
 */
export async function openPausedPage(
  browser: Browser,
  origin: string,
  options: BrowserContextOptions & { withoutBundle?: boolean; initScript?: string } = {},
) {
  const { withoutBundle, initScript, ...contextOptions } = options;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...contextOptions });
  const page: Page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // Failed requests are reported below with their address.
    if (message.text().startsWith('Failed to load resource')) return;
    if (message.type() === 'error' || message.type() === 'warning') problems.push(`console: ${message.text()}`);
  });
  page.on('response', (response) => {
    // The browser's own favicon probe is not a request of the page.
    if (response.status() >= 400 && new URL(response.url()).pathname !== '/favicon.ico')
      problems.push(`${response.status()} ${response.url()}`);
  });
  if (withoutBundle) {
    // The bundle "fails": an empty script, so only the page and the start script run.
    await page.route('**/assets/*.js', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }));
  }
  await page.addInitScript(() => {
    const w = window as unknown as { __cspViolations: string[] };
    w.__cspViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => w.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  if (initScript) await page.addInitScript(initScript);
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.goto(origin + '/', { waitUntil: 'load' });
  // The clock stood still since navigation, so "now" is the moment the start script ran.
  let t0 = await page.evaluate(() => performance.now());

  const now = () => page.evaluate(() => performance.now());
  return {
    page,
    context,
    problems,
    async at(ms: number) {
      const target = t0 + ms;
      const current = await now();
      if (target < current) throw new Error(`the clock is already past ${ms} ms`);
      await page.clock.runFor(target - current);
    },
    async restart() {
      await page.reload({ waitUntil: 'load' });
      t0 = await now();
    },
    splash: (): Promise<Splash> =>
      page.evaluate(() => {
        const splash = document.getElementById('splash');
        return {
          width: document.getElementById('splash-bar')?.style.width ?? null,
          status: document.getElementById('splash-status')?.textContent ?? null,
          present: splash !== null,
          fading: splash?.classList.contains('fade-out') ?? false,
          busy: document.body.getAttribute('aria-busy') === 'true',
        };
      }),
    finish: () => page.evaluate(() => (window as unknown as { __splashFinish?: () => void }).__splashFinish?.()),
    cspViolations: () => page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations),
    async screenshot(name: string) {
      mkdirSync(artifactsDir, { recursive: true });
      await page.screenshot({ path: join(artifactsDir, name) });
    },
  };
}
