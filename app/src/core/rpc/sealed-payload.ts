// Sealed message, as bytes before hexadecimal encoding:
//   SHA-256 of the text (32) | AES-256-GCM of prefix(16) + text + suffix(16), then tag (16) | IV (24)
// The random prefix and suffix keep equal texts from producing related ciphertext
// blocks at fixed offsets; the check value lets the reader notice a wrong text
// even where the key is shared.
import { gcm } from "@noble/ciphers/aes.js";
import { sha256 } from "@noble/hashes/sha2.js";

export const CHECK_LENGTH = 32;
export const IV_LENGTH = 24;
export const PAD_LENGTH = 16;
export const TAG_LENGTH = 16;
export const KEY_LENGTH = 32;

export const SEALED_ERRORS = {
  badHex: "Invalid hexadecimal text",
  tooShort: "Sealed message too short",
  badTag: "Sealed message failed authentication",
  badHash: "Hash check failed",
  noRandom: "crypto.getRandomValues must be defined",
} as const;

export function toHex(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += byte.toString(16).padStart(2, "0");
  return text;
}

function hexDigit(code: number): number {
  if (code >= 48 && code <= 57) return code - 48; // 0-9
  if (code >= 97 && code <= 102) return code - 87; // a-f
  if (code >= 65 && code <= 70) return code - 55; // A-F
  return -1;
}

/** Accepts upper and lower case digits; anything else, or an odd length, fails. */
export function fromHex(text: string): Uint8Array {
  if (text.length % 2 !== 0) throw new Error(SEALED_ERRORS.badHex);
  const bytes = new Uint8Array(text.length / 2);
  for (let i = 0; i < bytes.length; i++) {
    const high = hexDigit(text.charCodeAt(2 * i));
    const low = hexDigit(text.charCodeAt(2 * i + 1));
    if (high < 0 || low < 0) throw new Error(SEALED_ERRORS.badHex);
    bytes[i] = (high << 4) | low;
  }
  return bytes;
}

export function randomBytes(length: number): Uint8Array {
  const source = globalThis.crypto as Crypto | undefined;
  if (typeof source?.getRandomValues !== "function") throw new Error(SEALED_ERRORS.noRandom);
  return source.getRandomValues(new Uint8Array(length));
}

export interface SealRandomness {
  iv: Uint8Array;
  prefix: Uint8Array;
  suffix: Uint8Array;
}

export function freshRandomness(): SealRandomness {
  return { iv: randomBytes(IV_LENGTH), prefix: randomBytes(PAD_LENGTH), suffix: randomBytes(PAD_LENGTH) };
}

const utf8Encoder = new TextEncoder();
// fatal: a text that is not UTF-8 is a failure, not a string with replacement marks
const utf8Decoder = new TextDecoder("utf-8", { fatal: true });

export function sealText(
  key: Uint8Array,
  text: string,
  randomness: SealRandomness = freshRandomness(),
): string {
  const { iv, prefix, suffix } = randomness;
  const body = utf8Encoder.encode(text);
  const plain = new Uint8Array(PAD_LENGTH + body.length + PAD_LENGTH);
  plain.set(prefix, 0);
  plain.set(body, PAD_LENGTH);
  plain.set(suffix, PAD_LENGTH + body.length);
  const encrypted = gcm(key, iv).encrypt(plain);
  const check = sha256(body);

  const sealed = new Uint8Array(CHECK_LENGTH + encrypted.length + IV_LENGTH);
  sealed.set(check, 0);
  sealed.set(encrypted, CHECK_LENGTH);
  sealed.set(iv, CHECK_LENGTH + encrypted.length);
  return toHex(sealed);
}

export function openSealed(key: Uint8Array, hex: string): string {
  const sealed = fromHex(hex);
  if (sealed.length < CHECK_LENGTH + TAG_LENGTH + IV_LENGTH) throw new Error(SEALED_ERRORS.tooShort);
  const check = sealed.subarray(0, CHECK_LENGTH);
  const encrypted = sealed.subarray(CHECK_LENGTH, sealed.length - IV_LENGTH);
  const iv = sealed.subarray(sealed.length - IV_LENGTH);

  let plain: Uint8Array;
  try {
    plain = gcm(key, iv).decrypt(encrypted);
  } catch {
    throw new Error(SEALED_ERRORS.badTag);
  }
  if (plain.length < 2 * PAD_LENGTH) throw new Error(SEALED_ERRORS.tooShort);
  const body = plain.subarray(PAD_LENGTH, plain.length - PAD_LENGTH);

  const actual = sha256(body);
  for (let i = 0; i < CHECK_LENGTH; i++) {
    if (actual[i] !== check[i]) throw new Error(SEALED_ERRORS.badHash);
  }
  return utf8Decoder.decode(body);
}
