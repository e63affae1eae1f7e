// Signature checks of the channel: the root key over the key set, a set key over the manifest
// (a compact JWS whose payload travels as the response body).
import { base64UrlDecode, base64UrlEncode } from '../kit/base64url';
import { CHANNEL_ROOT_KEY, hexToBytes, isPlaceholderRootKey } from './rootKey';
import { issueMessages, jwsHeaderSchema } from './schemas';
import { parseTime } from './timeText';
import type { ChannelPublicKey, KeySet } from './types';
import type { z } from 'zod';

export type JwsHeader = z.infer<typeof jwsHeaderSchema>;

export type KeySetVerdict =
  | { ok: true }
  | { ok: false; reason: 'placeholder_root_key' | 'expired' | 'malformed_signature' | 'signature_mismatch'; message: string };

// Each public key is imported once: the root key by its hex text, set keys by kid and x.
const importedKeys = new Map<string, Promise<CryptoKey>>();

function importKey(cacheKey: string, raw: Uint8Array): Promise<CryptoKey> {
  let key = importedKeys.get(cacheKey);
  if (!key) {
    key = crypto.subtle.importKey('raw', raw as BufferSource, { name: 'Ed25519' }, false, ['verify']);
    // A key that failed to import is tried again next time.
    key.catch(() => importedKeys.delete(cacheKey));
    importedKeys.set(cacheKey, key);
  }
  return key;
}

const utf8 = new TextEncoder();

/** The signed text of a key set's keys: compact JSON, members in the order kty, crv, x, kid. */
export function canonicalKeyText(active: readonly ChannelPublicKey[]): string {
  return JSON.stringify(active.map(({ kty, crv, x, kid }) => ({ kty, crv, x, kid })));
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function verifyKeySet(keySet: KeySet, now: number, rootKey: string = CHANNEL_ROOT_KEY): Promise<KeySetVerdict> {
  if (isPlaceholderRootKey(rootKey))
    return { ok: false, reason: 'placeholder_root_key', message: 'Root pubkey is the placeholder; channel disabled.' };
  const validUntil = parseTime(keySet.validUntil);
  if (validUntil !== null && validUntil <= now)
    return { ok: false, reason: 'expired', message: `KeySet validUntil=${keySet.validUntil} is in the past` };
  let holds: boolean;
  try {
    const signature = base64UrlDecode(keySet.rootSignature);
    const key = await importKey(`root:${rootKey.toLowerCase()}`, hexToBytes(rootKey));
    holds = await crypto.subtle.verify(
      { name: 'Ed25519' },
      key,
      signature as BufferSource,
      utf8.encode(canonicalKeyText(keySet.active)),
    );
  } catch (error) {
    return { ok: false, reason: 'malformed_signature', message: errorMessage(error) };
  }
  if (!holds)
    return {
      ok: false,
      reason: 'signature_mismatch',
      message: 'rootSignature does not verify against the embedded root pubkey (tampered keyset or wrong app build).',
    };
  return { ok: true };
}

export interface DetachedJws {
  headerPart: string;
  header: JwsHeader;
  /** As received: decoding it is part of the verification. */
  signaturePart: string;
}

/**
 * Reads a compact JWS with a detached payload and checks its header; throws an Error with the
 * reason. The signature part is only required to be there.
 */
export function parseDetachedJws(text: unknown): DetachedJws {
  if (typeof text !== 'string' || text === '') throw new Error('JWS is empty or not a string');
  const parts = text.split('.');
  if (parts.length !== 3) throw new Error(`JWS compact form must have 3 parts; got ${parts.length}`);
  const [headerPart, payloadPart, signaturePart] = parts as [string, string, string];
  if (payloadPart !== '') throw new Error('JWS payload segment must be empty (detached form)');
  if (headerPart === '' || signaturePart === '') throw new Error('JWS header or signature segment is empty');
  let raw: unknown;
  try {
    raw = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(base64UrlDecode(headerPart)));
  } catch (error) {
    throw new Error(`JWS header invalid: ${errorMessage(error)}`, { cause: error });
  }
  const header = jwsHeaderSchema.safeParse(raw);
  if (!header.success) throw new Error(`JWS header rejected by schema: ${issueMessages(header.error).join('; ')}`);
  return { headerPart, header: header.data, signaturePart };
}

/** Whether the body bytes carry a valid signature of this key in the header text. */
export async function verifyManifestSignature(body: Uint8Array, signatureHeader: string, key: ChannelPublicKey): Promise<boolean> {
  try {
    const jws = parseDetachedJws(signatureHeader);
    if (jws.header.kid !== key.kid) return false;
    const publicKey = await importKey(`kid:${key.kid}:${key.x}`, base64UrlDecode(key.x));
    const signingInput = utf8.encode(`${jws.headerPart}.${base64UrlEncode(body)}`);
    const signature = base64UrlDecode(jws.signaturePart);
    return await crypto.subtle.verify({ name: 'Ed25519' }, publicKey, signature as BufferSource, signingInput);
  } catch {
    return false;
  }
}
