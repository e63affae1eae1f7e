// The root key that signs the channel's key sets, set when the front end is built
// (KORVEL_CHANNEL_ROOT_KEY, see config/README.md). 64 zeros is the placeholder of builds that
// have no key: the channel is then switched off.

declare const __KORVEL_CHANNEL_ROOT_KEY__: string;

export const PLACEHOLDER_ROOT_KEY = '0'.repeat(64);

/** The key text when it is 32 bytes in hex; throws the build's mistake otherwise. */
export function checkRootKey(value: string): string {
  if (!/^[0-9a-fA-F]{64}$/.test(value)) {
    throw new Error(
      `Channel root public key must be 64 lowercase hex chars (32 bytes). Got: "${value}" (len=${value.length}).`,
    );
  }
  return value;
}

export const CHANNEL_ROOT_KEY: string = checkRootKey(
  typeof __KORVEL_CHANNEL_ROOT_KEY__ === 'string' ? __KORVEL_CHANNEL_ROOT_KEY__ : PLACEHOLDER_ROOT_KEY,
);

export function isPlaceholderRootKey(key: string = CHANNEL_ROOT_KEY): boolean {
  return key === PLACEHOLDER_ROOT_KEY;
}

export function hexToBytes(hex: string): Uint8Array {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = Number.parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return bytes;
}
