// base64url (RFC 4648 §5), as the channel's signatures and keys use it: no padding on output,
// padding optional on input. Decoding takes standard base64 too, as the shell's HTTP bodies come.

const STANDARD = /^[A-Za-z0-9+/]*={0,2}$/;

export function base64UrlDecode(text: string): Uint8Array {
  let standard = text.replace(/-/g, '+').replace(/_/g, '/');
  while (standard.length % 4 !== 0) standard += '=';
  if (!STANDARD.test(standard) || standard.length % 4 === 1) throw new Error('invalid base64url text');
  let binary: string;
  try {
    binary = atob(standard);
  } catch {
    throw new Error('invalid base64url text');
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function base64UrlEncode(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
