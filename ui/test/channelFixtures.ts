// Keys, key sets, manifests and signatures of the notification channel, made with node's
// Ed25519 for tests (unit tests and the browser tests' fake shell).
import { createPrivateKey, createPublicKey, generateKeyPairSync, sign, type KeyObject } from 'node:crypto';

export interface TestKey {
  privateKey: KeyObject;
  /** The raw 32-byte public key in hex (the form of the built-in root key). */
  hex: string;
  /** The raw public key in base64url (the form of a key set's `x`). */
  x: string;
}

const b64url = (bytes: Buffer) => bytes.toString('base64url');

function fromPrivate(privateKey: KeyObject): TestKey {
  const raw = createPublicKey(privateKey).export({ format: 'der', type: 'spki' }).subarray(12);
  return { privateKey, hex: raw.toString('hex'), x: b64url(raw) };
}

export function newKey(): TestKey {
  return fromPrivate(generateKeyPairSync('ed25519').privateKey);
}

/** A key from a fixed 32-byte seed (hex), so that a build can carry its public half. */
export function keyFromSeed(seedHex: string): TestKey {
  const der = Buffer.concat([Buffer.from('302e020100300506032b657004220420', 'hex'), Buffer.from(seedHex, 'hex')]);
  return fromPrivate(createPrivateKey({ key: der, format: 'der', type: 'pkcs8' }));
}

/** The browser tests' root key; the browser-test build carries its public half. */
export const BROWSER_ROOT_SEED = '6b6f7276656c2d62726f777365722d746573742d726f6f742d6b65792d303031';

export function signBytes(key: TestKey, data: Buffer | string): Buffer {
  return sign(null, typeof data === 'string' ? Buffer.from(data, 'utf8') : data, key.privateKey);
}

export interface KeySetOptions {
  issuedAt?: string;
  validUntil?: string;
}

export function canonicalText(active: { kty: string; crv: string; x: string; kid: string }[]): string {
  return JSON.stringify(active.map(({ kty, crv, x, kid }) => ({ kty, crv, x, kid })));
}

/** A key set of these keys (by kid), signed by root. */
export function signedKeySet(root: TestKey, keys: Record<string, TestKey>, options: KeySetOptions = {}) {
  const active = Object.entries(keys).map(([kid, key]) => ({ kty: 'OKP' as const, crv: 'Ed25519' as const, x: key.x, kid }));
  return {
    active,
    rootSignature: b64url(signBytes(root, canonicalText(active))),
    issuedAt: options.issuedAt ?? '2026-01-01T00:00:00Z',
    validUntil: options.validUntil ?? '2099-01-01T00:00:00Z',
  };
}

/** The X-Manifest-Signature value for a body: a compact JWS with the payload left out. */
export function signManifestBody(body: Buffer | string, key: TestKey, kid: string, header: object = { alg: 'EdDSA', typ: 'JWT', kid }) {
  const bytes = typeof body === 'string' ? Buffer.from(body, 'utf8') : body;
  const headerPart = b64url(Buffer.from(JSON.stringify(header), 'utf8'));
  const signature = signBytes(key, `${headerPart}.${b64url(bytes)}`);
  return `${headerPart}..${b64url(signature)}`;
}

export function notice(id: string, overrides: Record<string, unknown> = {}) {
  const { audience, content, ...rest } = overrides as { audience?: object; content?: object };
  return {
    id,
    publishedAt: '2026-06-01T10:00:00Z',
    expiresAt: '2099-01-01T00:00:00Z',
    severity: 'info',
    category: 'announcement',
    audience: {
      app: 'korvel',
      channel: 'stable',
      min_version: null,
      max_version: null,
      locale: null,
      rollout_pct: 100,
      ...audience,
    },
    content: { title_vi: `Thông báo ${id}`, body_vi_md: 'Nội dung', cta: null, ...content },
    ...rest,
  };
}

export function manifest(overrides: Record<string, unknown> = {}) {
  return {
    schema_version: 2,
    manifest_version: 1,
    issued_at: '2026-06-01T00:00:00Z',
    expires_at: '2026-06-02T00:00:00Z',
    channel: 'stable',
    update_policy: {},
    maintenance: null,
    providers: {},
    kill_switches: { disable_provider: [], disable_capcut_effects: [], force_disable_features: [] },
    notifications: [],
    feature_flags: {},
    ...overrides,
  };
}
