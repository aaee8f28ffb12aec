// Writes the shared test vectors in contract/vectors/ (read by the service's tests
// and by vectors.test.ts). Run from app/: npx jiti src/core/rpc/vectors.gen.ts
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { sha256 } from "@noble/hashes/sha2.js";
import { gcm } from "@noble/ciphers/aes.js";
import {
  CHECK_LENGTH,
  IV_LENGTH,
  PAD_LENGTH,
  SEALED_ERRORS,
  fromHex,
  sealText,
  toHex,
} from "./sealed-payload";
import { stringifyStructured } from "./structured-json";

// Fixed bytes derived from a label, so regenerating gives the same files.
function bytes(label: string, length: number): Uint8Array {
  const out = new Uint8Array(length);
  for (let offset = 0, round = 0; offset < length; round++) {
    const block = sha256(new TextEncoder().encode(`${label}#${round}`));
    out.set(block.subarray(0, Math.min(block.length, length - offset)), offset);
    offset += block.length;
  }
  return out;
}

function structuredJsonCases(): [string, unknown][] {
  const date = new Date(Date.UTC(2024, 1, 29, 13, 45, 30, 123));
  const shared = { id: 7, tags: ["a"] };
  const sharedList = [1, 2];
  const cyclic: Record<string, unknown> = { name: "root" };
  cyclic.self = cyclic;
  const cyclicWithShared: Record<string, unknown> = { x: shared, y: { z: shared } };
  cyclicWithShared.list = [cyclicWithShared];
  const inner: Record<string, unknown> = { label: "inner" };
  inner.me = inner;
  const sharedDate = new Date(Date.UTC(2000, 0, 1));
  const typedArrays = {
    i8: new Int8Array([-128, 0, 127]),
    u8: new Uint8Array([0, 255]),
    u8c: new Uint8ClampedArray([0, 128, 255]),
    i16: new Int16Array([-32768, 32767]),
    u16: new Uint16Array([0, 65535]),
    i32: new Int32Array([-2147483648, 2147483647]),
    u32: new Uint32Array([0, 4294967295]),
    f32: new Float32Array([0.5, -1.25]),
    f64: new Float64Array([0.1, -2.5e-8]),
  };

  return [
    ["input object", { limit: 20 }],
    ["member left undefined", { limit: 20, cursor: undefined }],
    ["no input", undefined],
    ["null", null],
    [
      "plain values",
      {
        text: '云栈铺 ✓ "quoted" \\ \n\t',
        count: 3,
        price: 19.99,
        ok: true,
        none: null,
        list: [1, "two", false],
      },
    ],
    ["empty object and array", { object: {}, array: [] }],
    ["undefined member and array element", { a: undefined, list: [1, undefined, 3] }],
    ["bigint", { small: 1n, big: 123456789012345678901234567890n, negative: -42n }],
    ["date", { createdAt: date }],
    ["invalid date has no annotation", { at: new Date(Number.NaN) }],
    ["error", { failure: new TypeError("bad input") }],
    ["regexp", { pattern: /a\/b[0-9]+/gi, plain: /x/ }],
    ["set", { members: new Set([1, "b", 3]) }],
    [
      "map",
      {
        entries: new Map<unknown, unknown>([
          ["a", 1],
          [2, "b"],
        ]),
      },
    ],
    ["special numbers", { nan: Number.NaN, inf: Infinity, negInf: -Infinity, negZero: -0, zero: 0 }],
    ["url", { link: new URL("https://example.com/a b?q=1#frag") }],
    ["typed arrays", typedArrays],
    ["root bigint", 9007199254740993n],
    ["root date", date],
    ["root error", new Error("boom")],
    ["root regexp", /^morvik$/m],
    ["root set", new Set(["x", "y"])],
    ["root map", new Map([["k", "v"]])],
    ["root NaN", Number.NaN],
    ["root negative zero", -0],
    ["root url", new URL("https://example.com/")],
    ["root typed array", new Uint8Array([1, 2, 3])],
    ["root string", "text"],
    ["root number", 42],
    ["nested paths", { order: { items: [{ paidAt: date }, { paidAt: undefined }] } }],
    ["keys with points", { "a.b": { "c.d": [1, undefined], e: 5n }, "x.": { ".y": date } }],
    ["set with nested annotations", { s: new Set([undefined, date, new Set([1n])]) }],
    [
      "map with nested annotations",
      {
        m: new Map<unknown, unknown>([
          [1n, new Date(date)],
          ["plain", { when: new Date(date), none: undefined }],
          [new Date(date), new Map([[Number.NaN, new Set([Infinity])]])],
        ]),
      },
    ],
    ["root map with nested annotations", new Map<unknown, unknown>([[undefined, [1n, 2n]]])],
    ["array of specials", [date, 5n, undefined, Number.NaN]],
    ["shared object", { a: shared, b: { c: shared } }],
    ["shared array found deeper first", { deep: { list: sharedList }, top: sharedList }],
    ["shared date", { start: sharedDate, period: { from: sharedDate } }],
    ["shared inside map", { m: new Map([["k", shared]]), direct: shared }],
    ["root recurrence", cyclic],
    ["root recurrence and others", cyclicWithShared],
    ["nested cycle", { outer: inner }],
  ];
}

interface SealedVector {
  name: string;
  key: string;
  iv: string;
  prefix: string;
  suffix: string;
  text: string;
  sealed: string;
}

function sealedVectors(): SealedVector[] {
  const cases: [string, string][] = [
    ["empty text", ""],
    ["input object", '{"json":{"limit":20}}'],
    ["member left undefined", stringifyStructured({ limit: 20, cursor: undefined })],
    ["no input", stringifyStructured(undefined)],
    ["multi-byte UTF-8", stringifyStructured({ title: "云栈铺 · アカウント · 계정 · 🎉", price: 12.5 })],
    [
      "long text",
      stringifyStructured({
        items: Array.from({ length: 120 }, (_, i) => ({ id: `p${i}`, title: `商品 ${i}`, stock: i * 3 })),
      }),
    ],
  ];
  return cases.map(([name, text], index) => {
    const key = bytes(`key ${index % 2}`, 32);
    const randomness = {
      iv: bytes(`iv ${name}`, IV_LENGTH),
      prefix: bytes(`prefix ${name}`, PAD_LENGTH),
      suffix: bytes(`suffix ${name}`, PAD_LENGTH),
    };
    return {
      name,
      key: toHex(key),
      iv: toHex(randomness.iv),
      prefix: toHex(randomness.prefix),
      suffix: toHex(randomness.suffix),
      text,
      sealed: sealText(key, text, randomness),
    };
  });
}

function flipBit(hex: string, byteIndex: number): string {
  const raw = fromHex(hex);
  raw[byteIndex]! ^= 0x01;
  return toHex(raw);
}

function invalidVectors(valid: SealedVector) {
  const key = valid.key;
  const sealed = valid.sealed;
  const length = sealed.length / 2;
  const keyBytes = fromHex(key);
  // Authentic under the key, yet too short to hold the random prefix and suffix.
  const iv = bytes("iv unpadded", IV_LENGTH);
  const unpaddedBody = new TextEncoder().encode("{}");
  const unpadded = toHex(
    new Uint8Array([...sha256(unpaddedBody), ...gcm(keyBytes, iv).encrypt(unpaddedBody), ...iv]),
  );
  return [
    {
      name: "flipped bit in tag",
      key,
      sealed: flipBit(sealed, length - IV_LENGTH - 1),
      error: SEALED_ERRORS.badTag,
    },
    {
      name: "flipped bit in ciphertext",
      key,
      sealed: flipBit(sealed, CHECK_LENGTH + PAD_LENGTH + 2),
      error: SEALED_ERRORS.badTag,
    },
    { name: "flipped bit in hash", key, sealed: flipBit(sealed, 5), error: SEALED_ERRORS.badHash },
    { name: "flipped bit in IV", key, sealed: flipBit(sealed, length - 3), error: SEALED_ERRORS.badTag },
    { name: "wrong key", key: toHex(bytes("some other key", 32)), sealed, error: SEALED_ERRORS.badTag },
    { name: "odd hex length", key, sealed: sealed.slice(0, -1), error: SEALED_ERRORS.badHex },
    {
      name: "non-hex character",
      key,
      sealed: `${sealed.slice(0, 10)}zz${sealed.slice(12)}`,
      error: SEALED_ERRORS.badHex,
    },
    {
      name: "too short",
      key,
      sealed: sealed.slice(0, 2 * (CHECK_LENGTH + 16 + IV_LENGTH - 1)),
      error: SEALED_ERRORS.tooShort,
    },
    { name: "empty", key, sealed: "", error: SEALED_ERRORS.tooShort },
    { name: "authentic without prefix and suffix", key, sealed: unpadded, error: SEALED_ERRORS.tooShort },
  ];
}

const dir = resolve(import.meta.dirname ?? __dirname, "../../../../contract/vectors");
const write = (file: string, data: unknown) =>
  writeFileSync(resolve(dir, file), `${JSON.stringify(data, null, 2)}\n`);

write(
  "structured-json.json",
  structuredJsonCases().map(([name, value]) => ({ name, text: stringifyStructured(value) })),
);
const sealed = sealedVectors();
write("sealed.json", sealed);
write("sealed-invalid.json", invalidVectors(sealed[1]!));
console.log(`vectors written to ${dir}`);
