import { describe, expect, it } from 'vitest';
import { manifest, newKey, notice, signedKeySet, signManifestBody } from '../test/channelFixtures';
import { base64UrlDecode, base64UrlEncode } from '../kit/base64url';
import { checkRootKey } from './rootKey';
import { issueMessages, keySetSchema, manifestSchema } from './schemas';
import { canonicalKeyText, parseDetachedJws, verifyKeySet, verifyManifestSignature } from './verify';

const root = newKey();
const signer = newKey();
const NOW = Date.parse('2026-06-01T12:00:00Z');
const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64url');

describe('base64url', () => {
  it('round-trips bytes, accepts missing padding and refuses other characters', () => {
    const bytes = Uint8Array.from([0xfb, 0xff, 0x00, 0x3e, 0x3f]);
    const text = base64UrlEncode(bytes);
    expect(text).toBe('-_8APj8');
    expect([...base64UrlDecode(text)]).toEqual([...bytes]);
    expect([...base64UrlDecode('-_8APj8=')]).toEqual([...bytes]);
    expect(() => base64UrlDecode('ab$d')).toThrow();
    expect(() => base64UrlDecode('abcde')).toThrow();
  });
});

describe('the built-in root key', () => {
  it('takes 64 hex digits of either case and stops on anything else', () => {
    expect(checkRootKey('A'.repeat(64))).toBe('A'.repeat(64));
    expect(() => checkRootKey('abc')).toThrow(
      'Channel root public key must be 64 lowercase hex chars (32 bytes). Got: "abc" (len=3).',
    );
    expect(() => checkRootKey('g'.repeat(64))).toThrow('(len=64).');
  });
});

describe('verifyKeySet', () => {
  const good = signedKeySet(root, { k1: signer, k2: newKey() });

  it('accepts a set signed by the root key', async () => {
    expect(await verifyKeySet(good, NOW, root.hex)).toEqual({ ok: true });
  });

  it.each([
    ['the placeholder root key', good, '0'.repeat(64), 'placeholder_root_key', 'Root pubkey is the placeholder; channel disabled.'],
    [
      'a passed validUntil',
      { ...good, validUntil: '2026-06-01T12:00:00Z' },
      root.hex,
      'expired',
      'KeySet validUntil=2026-06-01T12:00:00Z is in the past',
    ],
    ['a signature that is not base64url', { ...good, rootSignature: '***' }, root.hex, 'malformed_signature', 'invalid base64url text'],
    [
      'keys altered after signing',
      { ...good, active: [{ ...good.active[0]!, kid: 'k9' }, good.active[1]!] },
      root.hex,
      'signature_mismatch',
      'rootSignature does not verify against the embedded root pubkey (tampered keyset or wrong app build).',
    ],
    ['keys reordered', { ...good, active: [...good.active].reverse() }, root.hex, 'signature_mismatch', undefined],
    ['another root key', good, newKey().hex, 'signature_mismatch', undefined],
  ])('rejects %s', async (_name, keySet, rootKey, reason, message) => {
    const verdict = await verifyKeySet(keySet, NOW, rootKey);
    expect(verdict.ok).toBe(false);
    if (verdict.ok) return;
    expect(verdict.reason).toBe(reason);
    if (message) expect(verdict.message).toBe(message);
  });

  it('writes the canonical text with members in a fixed order, whatever the served order', () => {
    const served = keySetSchema.parse(JSON.parse('{"active":[{"kid":"a","x":"eA","crv":"Ed25519","kty":"OKP","extra":1}],"rootSignature":"s","issuedAt":"2026-01-01T00:00:00Z","validUntil":"2027-01-01T00:00:00Z"}'));
    expect(canonicalKeyText(served.active)).toBe('[{"kty":"OKP","crv":"Ed25519","x":"eA","kid":"a"}]');
  });
});

describe('parseDetachedJws', () => {
  const header = b64('{"alg":"EdDSA","typ":"JWT","kid":"k1"}');
  it.each([
    ['', 'JWS is empty or not a string'],
    [42, 'JWS is empty or not a string'],
    ['a.b', 'JWS compact form must have 3 parts; got 2'],
    ['a..b.c', 'JWS compact form must have 3 parts; got 4'],
    [`${header}.cGF5.c2ln`, 'JWS payload segment must be empty (detached form)'],
    ['..c2ln', 'JWS header or signature segment is empty'],
    [`${header}..`, 'JWS header or signature segment is empty'],
    [`${b64('{not json')}..c2ln`, /^JWS header invalid: /],
    [`${b64('{"alg":"HS256","typ":"JWT","kid":"k1"}')}..c2ln`, /^JWS header rejected by schema: Invalid input/],
    [`${b64(JSON.stringify({ alg: 'EdDSA', typ: 'JWT', kid: 'k'.repeat(65) }))}..c2ln`, /^JWS header rejected by schema: Too big/],
  ])('%j fails', (text, message) => {
    expect(() => parseDetachedJws(text)).toThrow(message);
  });

  it.each(['c2ln', '***'])('gives the header part as received, the header and the signature part %j undecoded', (signature) => {
    const jws = parseDetachedJws(`${header}..${signature}`);
    expect(jws.headerPart).toBe(header);
    expect(jws.header).toEqual({ alg: 'EdDSA', typ: 'JWT', kid: 'k1' });
    expect(jws.signaturePart).toBe(signature);
  });
});

describe('verifyManifestSignature', () => {
  const body = Buffer.from(JSON.stringify(manifest({ notifications: [notice('n1')] }), null, 2));
  const key = { kty: 'OKP' as const, crv: 'Ed25519' as const, x: signer.x, kid: 'k1' };

  it('holds for the exact bytes and fails for one byte changed, even white space', async () => {
    const signature = signManifestBody(body, signer, 'k1');
    expect(await verifyManifestSignature(body, signature, key)).toBe(true);
    const changed = Buffer.from(body);
    changed[changed.indexOf(0x20)] = 0x09;
    expect(await verifyManifestSignature(changed, signature, key)).toBe(false);
  });

  it('fails for another kid, another key, or a broken header', async () => {
    expect(await verifyManifestSignature(body, signManifestBody(body, signer, 'k2'), key)).toBe(false);
    expect(await verifyManifestSignature(body, signManifestBody(body, newKey(), 'k1'), key)).toBe(false);
    expect(await verifyManifestSignature(body, 'not-a-jws', key)).toBe(false);
    // A signature that does not decode is one that does not verify.
    const headerPart = signManifestBody(body, signer, 'k1').split('.')[0];
    expect(await verifyManifestSignature(body, `${headerPart}..***`, key)).toBe(false);
    expect(await verifyManifestSignature(body, signManifestBody(body, signer, 'k1'), { ...key, x: '!!' })).toBe(false);
  });
});

describe('the manifest format', () => {
  const messages = (value: unknown) => {
    const result = manifestSchema.safeParse(value);
    return result.success ? [] : issueMessages(result.error);
  };

  it('accepts a full manifest, drops unknown keys but keeps those of a provider', () => {
    const parsed = manifestSchema.parse({
      ...manifest({
        providers: { openai: { status: 'degraded', note_vi: 'chậm', region: 'eu' } },
        feature_flags: { beta: { value: true, rollout_pct: 10 } },
        update_policy: { korvel: { min_version: '1.2.0', message_vi: null }, other: { min_version: 'x' } },
        notifications: [notice('n1', { content: { cta: { label_vi: 'Xem', url: '  https://example.com/a  ' } } })],
      }),
      surprise: 1,
    });
    expect(parsed).not.toHaveProperty('surprise');
    expect(parsed.update_policy).toEqual({ korvel: { min_version: '1.2.0', message_vi: null } });
    expect(parsed.providers.openai).toEqual({ status: 'degraded', note_vi: 'chậm', region: 'eu' });
    expect(parsed.notifications[0]!.content.cta!.url).toBe('https://example.com/a');
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['expires_at equal to issued_at', { expires_at: '2026-06-01T00:00:00Z' }, 'expires_at must be after issued_at'],
    ['a time without a zone', { issued_at: '2026-06-01T00:00:00' }, 'must be ISO-8601 datetime with timezone'],
    ['a time with ten fraction digits', { issued_at: '2026-06-01T00:00:00.1234567890Z' }, 'must be ISO-8601 datetime with timezone'],
    [
      'a policy version with a leading zero',
      { update_policy: { korvel: { min_version: '01.2.0' } } },
      'must be valid semver (e.g. "1.0.0" or "1.0.0-beta.1")',
    ],
    [
      'a rollout that is not whole',
      { notifications: [notice('n1', { audience: { rollout_pct: 12.5 } })] },
      'rollout_pct must be an integer 0..100',
    ],
    [
      'a rollout above 100',
      { notifications: [notice('n1', { audience: { rollout_pct: 101 } })] },
      'rollout_pct must be an integer 0..100',
    ],
  ])('refuses %s', (_name, change, message) => {
    expect(messages(manifest(change))).toContain(message);
  });

  it.each<[string, Record<string, unknown>]>([
    ['schema version 1', { schema_version: 1 }],
    ['a negative manifest version', { manifest_version: -1 }],
    ['an unknown channel', { channel: 'nightly' }],
    ['a title of 121 characters', { notifications: [notice('n1', { content: { title_vi: 't'.repeat(121) } })] }],
    ['a body of 8,001 characters', { notifications: [notice('n1', { content: { body_vi_md: 'b'.repeat(8001) } })] }],
    ['a relative call-to-action address', { notifications: [notice('n1', { content: { cta: { label_vi: 'Xem', url: '/a' } } })] }],
    ['an id of 65 characters', { notifications: [notice('i'.repeat(65))] }],
    ['a maintenance message of 401 characters', { maintenance: { startsAt: '2026-06-01T00:00:00Z', endsAt: '2026-06-01T01:00:00Z', message_vi: 'm'.repeat(401) } }],
    ['a provider status outside the list', { providers: { p: { status: 'broken' } } }],
  ])('refuses %s', (_name, change) => {
    expect(messages(manifest(change)).length).toBeGreaterThan(0);
  });

  it('accepts 120-character titles, 8,000-character bodies and nine fraction digits with an offset', () => {
    expect(
      messages(
        manifest({
          issued_at: '2026-06-01T07:00:00.123456789+07:00',
          notifications: [notice('n1', { content: { title_vi: 't'.repeat(120), body_vi_md: 'b'.repeat(8000) } })],
        }),
      ),
    ).toEqual([]);
  });
});
