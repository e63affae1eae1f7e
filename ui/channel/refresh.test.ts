import { beforeEach, describe, expect, it, vi } from 'vitest';

// The build's root key for these tests: the public half of the browser tests' seed.
vi.hoisted(() => {
  Reflect.set(globalThis, '__KORVEL_CHANNEL_ROOT_KEY__', '08854c2b6421f47cd482603388566ee8cf549e3e5a1b8cf2cb3ecf09454ac705');
  Reflect.set(globalThis, '__KORVEL_API_HOST__', 'api.test');
});

import { BROWSER_ROOT_SEED, keyFromSeed, manifest, newKey, notice, signedKeySet, signManifestBody, type TestKey } from '../test/channelFixtures';
import { installFakeShell, type ShellCall } from '../test/fakeShell';
import { channelStore } from './channelStore';
import { acceptManifest, dropCachedKeySet, fetchKeySet, refreshChannel } from './refresh';

const root = keyFromSeed(BROWSER_ROOT_SEED);
const k1 = newKey();

interface Served {
  status?: number;
  headers?: [string, string][];
  body: string | Buffer;
}

/** A channel service behind the fake shell's HTTP client. */
function serve(routes: Record<string, () => Served | 'fail'>) {
  const requests: string[] = [];
  let rid = 0;
  const pending = new Map<number, Served>();
  const shell = installFakeShell((call: ShellCall) => {
    const args = call.args as { rid?: number; clientConfig?: { url: string } };
    if (call.cmd === 'plugin:http|fetch') {
      const url = args.clientConfig!.url;
      requests.push(url);
      const route = routes[new URL(url).pathname];
      const served = route ? route() : { status: 404, body: '' };
      if (served === 'fail') return JSON.stringify({ err: 'connection refused' });
      pending.set(++rid, served);
      return JSON.stringify({ ok: rid });
    }
    const served = pending.get(args.rid!)!;
    if (call.cmd === 'plugin:http|fetch_send')
      return JSON.stringify({ ok: { status: served.status ?? 200, statusText: '', url: '', headers: served.headers ?? [], rid: args.rid } });
    if (call.cmd === 'plugin:http|fetch_read_body') return JSON.stringify({ ok: [...Buffer.from(served.body)] });
    return JSON.stringify({ err: `Command ${call.cmd} not found` });
  });
  return { requests, shell };
}

const keysBody = (keys: Record<string, TestKey> = { k1 }, options = {}) => JSON.stringify(signedKeySet(root, keys, options));

function signed(body: string, key: TestKey = k1, kid = 'k1', headerName = 'X-Manifest-Signature'): Served {
  return { headers: [['content-type', 'application/json'], [headerName, signManifestBody(body, key, kid)]], body };
}

/** The same answer, its signature part replaced by text that is not base64url. */
function undecodableSignature(served: Served): Served {
  const [name, value] = served.headers![1]!;
  return { ...served, headers: [[name, `${value.split('.')[0]}..***`]] };
}

const manifestBody = (version: number, notifications: unknown[] = [notice('n1')]) =>
  JSON.stringify(manifest({ manifest_version: version, notifications }));

let warnings: string[];
beforeEach(() => {
  dropCachedKeySet();
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => {
    warnings.push(args.map(String).join(' '));
  });
});

describe('refreshChannel', () => {
  it('takes a signed manifest from the API host and keeps the key set for the next refresh', async () => {
    const { requests } = serve({ '/channel/keys': () => ({ body: keysBody() }), '/channel/manifest': () => signed(manifestBody(1)) });
    expect(await refreshChannel()).toBe(true);
    expect(channelStore.getState().manifest.notifications.map((n) => n.id)).toEqual(['n1']);
    expect(requests).toEqual(['https://api.test/channel/keys', 'https://api.test/channel/manifest']);
    // The same manifest again is not newer; the cached key set is used.
    expect(await refreshChannel()).toBe(false);
    expect(requests.filter((url) => url.endsWith('/keys'))).toHaveLength(1);
    expect(warnings).toEqual([]);
  });

  it('reads the signature header without regard to case', async () => {
    serve({ '/channel/keys': () => ({ body: keysBody() }), '/channel/manifest': () => signed(manifestBody(1), k1, 'k1', 'x-manifest-signature') });
    expect(await refreshChannel()).toBe(true);
  });

  it.each<[string, Record<string, () => Served | 'fail'>, string | null]>([
    ['a failed key request', { '/channel/keys': () => 'fail' }, null],
    ['a key set answered with 500', { '/channel/keys': () => ({ status: 500, body: keysBody() }) }, null],
    ['a key set that is not JSON', { '/channel/keys': () => ({ body: '<html>' }) }, null],
    [
      'an expired key set',
      { '/channel/keys': () => ({ body: keysBody({ k1 }, { validUntil: '2020-01-01T00:00:00Z' }) }) },
      '[channel] keyset rejected: expired KeySet validUntil=2020-01-01T00:00:00Z is in the past',
    ],
    [
      'a key set signed by another root',
      { '/channel/keys': () => ({ body: JSON.stringify(signedKeySet(newKey(), { k1 })) }) },
      '[channel] keyset rejected: signature_mismatch rootSignature does not verify against the embedded root pubkey (tampered keyset or wrong app build).',
    ],
    ['a manifest answered with 404', { '/channel/keys': () => ({ body: keysBody() }) }, null],
    [
      'a manifest without signature',
      { '/channel/keys': () => ({ body: keysBody() }), '/channel/manifest': () => ({ body: manifestBody(1) }) },
      '[channel] manifest missing X-Manifest-Signature',
    ],
    [
      'a signature header that is no JWS',
      { '/channel/keys': () => ({ body: keysBody() }), '/channel/manifest': () => ({ headers: [['X-Manifest-Signature', 'a.b']], body: manifestBody(1) }) },
      '[channel] bad JWS header: JWS compact form must have 3 parts; got 2',
    ],
    [
      'a signature part that is not base64url',
      {
        '/channel/keys': () => ({ body: keysBody() }),
        '/channel/manifest': () => undecodableSignature(signed(manifestBody(1))),
      },
      '[channel] manifest signature did not verify',
    ],
    [
      'a body changed in one byte after signing',
      {
        '/channel/keys': () => ({ body: keysBody() }),
        '/channel/manifest': () => ({ ...signed(manifestBody(1)), body: manifestBody(1) + ' ' }),
      },
      '[channel] manifest signature did not verify',
    ],
    [
      'a signed manifest that breaks the format',
      {
        '/channel/keys': () => ({ body: keysBody() }),
        '/channel/manifest': () => signed(JSON.stringify(manifest({ expires_at: '2026-06-01T00:00:00Z' }))),
      },
      '[channel] manifest parse/schema reject: expires_at must be after issued_at',
    ],
  ])('takes nothing from %s', async (_name, routes, warning) => {
    serve(routes);
    expect(await refreshChannel()).toBe(false);
    expect(channelStore.getState().manifest.manifest_version).toBe(0);
    expect(warnings).toEqual(warning === null ? [] : [warning]);
  });

  it('fetches the key set once more for an unknown kid whose signature does not even decode', async () => {
    const { requests } = serve({
      '/channel/keys': () => ({ body: keysBody({ k1 }) }),
      '/channel/manifest': () => undecodableSignature(signed(manifestBody(1), k1, 'k9')),
    });
    expect(await refreshChannel()).toBe(false);
    expect(requests.filter((url) => url.endsWith('/keys'))).toHaveLength(2);
    expect(warnings).toEqual(['[channel] kid="k9" not in keyset']);
  });

  it('fetches the key set exactly once more for an unknown kid', async () => {
    const k2 = newKey();
    let keyRequests = 0;
    const { requests } = serve({
      '/channel/keys': () => ({ body: keyRequests++ === 0 ? keysBody({ k1 }) : keysBody({ k1, k2 }) }),
      '/channel/manifest': () => signed(manifestBody(1), k2, 'k2'),
    });
    expect(await refreshChannel()).toBe(true);
    expect(requests.filter((url) => url.endsWith('/keys'))).toHaveLength(2);
  });

  it('gives up on a kid that the fresh set lacks too, after one extra request', async () => {
    const { requests } = serve({
      '/channel/keys': () => ({ body: keysBody({ k1 }) }),
      '/channel/manifest': () => signed(manifestBody(1), newKey(), 'k9'),
    });
    expect(await refreshChannel()).toBe(false);
    expect(requests.filter((url) => url.endsWith('/keys'))).toHaveLength(2);
    expect(warnings).toEqual(['[channel] kid="k9" not in keyset']);
  });
});

describe('acceptManifest', () => {
  it('takes only a manifest newer than the current one', () => {
    installFakeShell();
    const bytes = (text: string) => new TextEncoder().encode(text);
    expect(acceptManifest(bytes(manifestBody(0)))).toBe(false); // the default manifest is version 0
    expect(acceptManifest(bytes(manifestBody(5)))).toBe(true);
    expect(acceptManifest(bytes(manifestBody(5, [])))).toBe(false);
    expect(acceptManifest(bytes(manifestBody(4, [])))).toBe(false);
    expect(channelStore.getState().manifest.notifications).toHaveLength(1);
    expect(acceptManifest(Uint8Array.from([0xff, 0xfe]))).toBe(false);
    expect(warnings[0]).toMatch(/^\[channel\] manifest parse\/schema reject: /);
  });
});

describe('fetchKeySet', () => {
  it('uses the cached set until its validUntil', async () => {
    const { requests } = serve({ '/channel/keys': () => ({ body: keysBody({ k1 }, { validUntil: '2030-01-01T00:00:00Z' }) }) });
    expect(await fetchKeySet(Date.parse('2029-01-01T00:00:00Z'))).not.toBeNull();
    await fetchKeySet(Date.parse('2029-06-01T00:00:00Z'));
    expect(requests).toHaveLength(1);
    // Past validUntil the cache is not used and the served set is now expired too.
    expect(await fetchKeySet(Date.parse('2030-01-01T00:00:00Z'))).toBeNull();
    expect(requests).toHaveLength(2);
  });
});
