// What the web sign-in page does in the browser: seal the session for the
// desktop's one-time key with WebCrypto only, so the desktop's opening code is
// checked against an implementation that shares nothing with it.

export const keyLabel = 'morvex-desktop-auth-v1';

const { subtle } = globalThis.crypto;
const utf8 = (text) => new TextEncoder().encode(text);

export function base64url(bytes) {
  return Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64url(text) {
  return new Uint8Array(Buffer.from(text.replace(/-/g, '+').replace(/_/g, '/'), 'base64'));
}

// Variants spoil one input on purpose: "wrongSalt" and "wrongAad" seal with
// another state, "shortData" cuts the sealed bytes to 15, "exactTag" leaves
// only the 16-byte tag.
export async function seal({ sessionText, desktopKey, state, variant = '' }) {
  const desktop = await subtle.importKey('raw', fromBase64url(desktopKey), { name: 'ECDH', namedCurve: 'P-256' },
    false, []);
  const sender = await subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const shared = await subtle.deriveBits({ name: 'ECDH', public: desktop }, sender.privateKey, 256);
  const hkdf = await subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  const salt = variant === 'wrongSalt' ? utf8(state + 'x') : utf8(state);
  const key = await subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt, info: utf8(keyLabel) }, hkdf,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
  const additionalData = variant === 'wrongAad' ? utf8(state + 'x') : utf8(state);
  let data = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv, additionalData, tagLength: 128 }, key,
    utf8(sessionText)));
  if (variant === 'shortData') data = data.slice(0, 15);
  if (variant === 'exactTag') data = data.slice(data.length - 16);
  const senderKey = new Uint8Array(await subtle.exportKey('raw', sender.publicKey));
  const envelope = { key: base64url(senderKey), iv: base64url(iv), data: base64url(data) };
  return base64url(utf8(JSON.stringify(envelope)));
}
