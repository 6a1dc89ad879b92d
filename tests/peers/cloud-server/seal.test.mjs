// The sealer against node:crypto's own ECDH, HKDF and AES-GCM, so a fault in
// the stand-in is not mistaken for one in the desktop's opening code.
import assert from 'node:assert/strict';
import { createDecipheriv, createECDH, hkdfSync } from 'node:crypto';
import test from 'node:test';
import { base64url, fromBase64url, keyLabel, seal } from './seal.mjs';

function open(payload, desktop, state) {
  const envelope = JSON.parse(Buffer.from(fromBase64url(payload)).toString('utf8'));
  const shared = desktop.computeSecret(Buffer.from(fromBase64url(envelope.key)));
  const key = Buffer.from(hkdfSync('sha256', shared, Buffer.from(state), Buffer.from(keyLabel), 32));
  const data = Buffer.from(fromBase64url(envelope.data));
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(fromBase64url(envelope.iv)));
  decipher.setAAD(Buffer.from(state));
  decipher.setAuthTag(data.subarray(data.length - 16));
  return Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]).toString('utf8');
}

test('a sealed session opens with the same key, state and label', async () => {
  assert.equal(Buffer.byteLength(keyLabel), 22);
  const desktop = createECDH('prime256v1');
  desktop.generateKeys();
  const state = base64url(Buffer.alloc(32, 7));
  const payload = await seal({ sessionText: '{"a":1}', desktopKey: base64url(desktop.getPublicKey()), state });
  assert.equal(open(payload, desktop, state), '{"a":1}');
  for (const variant of ['wrongSalt', 'wrongAad']) {
    const spoiled = await seal({ sessionText: '{}', desktopKey: base64url(desktop.getPublicKey()), state, variant });
    assert.throws(() => open(spoiled, desktop, state), undefined, variant);
  }
});
