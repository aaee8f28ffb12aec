import { createCipheriv, createDecipheriv, createHash, randomBytes as nodeRandomBytes } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import invalidVectors from "../../../../contract/vectors/sealed-invalid.json";
import vectors from "../../../../contract/vectors/sealed.json";
import { PayloadTransformer } from "./payload-transformer";
import { fromHex, openSealed, sealText, toHex } from "./sealed-payload";

const KEY_HEX = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

afterEach(() => vi.unstubAllGlobals());

describe("sealed payload vectors", () => {
  it.each(vectors.map((vector) => [vector.name, vector] as const))("%s seals and opens", (_, vector) => {
    const key = fromHex(vector.key);
    const randomness = {
      iv: fromHex(vector.iv),
      prefix: fromHex(vector.prefix),
      suffix: fromHex(vector.suffix),
    };
    expect(sealText(key, vector.text, randomness)).toBe(vector.sealed);
    expect(openSealed(key, vector.sealed)).toBe(vector.text);
    expect(openSealed(key, vector.sealed.toUpperCase())).toBe(vector.text);
  });

  it.each(invalidVectors.map((vector) => [vector.name, vector] as const))("%s is refused", (_, vector) => {
    expect(() => openSealed(fromHex(vector.key), vector.sealed)).toThrow(vector.error);
  });
});

describe("sealing", () => {
  it("matches OpenSSL's AES-256-GCM with a 24-byte IV", () => {
    const [key, iv, prefix, suffix] = [32, 24, 16, 16].map((n) => new Uint8Array(nodeRandomBytes(n))) as [
      Uint8Array,
      Uint8Array,
      Uint8Array,
      Uint8Array,
    ];
    const text = '{"json":"云栈铺"}';
    const body = Buffer.from(text, "utf8");

    const sealed = fromHex(sealText(key, text, { iv, prefix, suffix }));
    const cipher = createCipheriv("aes-256-gcm", key, iv);
    const encrypted = Buffer.concat([cipher.update(Buffer.concat([prefix, body, suffix])), cipher.final()]);
    const expected = Buffer.concat([
      createHash("sha256").update(body).digest(),
      encrypted,
      cipher.getAuthTag(),
      iv,
    ]);
    expect(toHex(sealed)).toBe(expected.toString("hex"));

    // and OpenSSL opens what a fresh seal produces
    const fresh = fromHex(sealText(key, text));
    const freshIv = fresh.subarray(fresh.length - 24);
    const decipher = createDecipheriv("aes-256-gcm", key, freshIv);
    decipher.setAuthTag(fresh.subarray(fresh.length - 40, fresh.length - 24));
    const plain = Buffer.concat([decipher.update(fresh.subarray(32, fresh.length - 40)), decipher.final()]);
    expect(plain.subarray(16, plain.length - 16).toString("utf8")).toBe(text);
  });

  it("lays out check value, GCM output and IV in 2L + 208 lowercase digits, fresh each time", () => {
    const transformer = new PayloadTransformer(KEY_HEX.toUpperCase());
    const value = { title: "账号 ✓", limit: 20 };
    const first = transformer.serialize(value);
    const second = transformer.serialize(value);
    const length = new TextEncoder().encode('{"json":{"title":"账号 ✓","limit":20}}').length;

    expect(first).toMatch(/^[0-9a-f]+$/);
    expect(first).toHaveLength(2 * length + 208);
    expect(first).not.toBe(second);
    expect(first.slice(0, 64)).toBe(second.slice(0, 64));
    expect(transformer.deserialize(first)).toEqual(value);
    expect(transformer.deserialize(second.toUpperCase())).toEqual(value);
  });

  it("fails without a cryptographic random source", () => {
    const transformer = new PayloadTransformer(KEY_HEX);
    vi.stubGlobal("crypto", undefined);
    expect(() => transformer.serialize(1)).toThrow("crypto.getRandomValues must be defined");
  });

  it.each(["", "00", `${KEY_HEX}00`, `${KEY_HEX.slice(0, 62)}zz`])("refuses the key %j", (key) => {
    expect(() => new PayloadTransformer(key)).toThrow("The payload key must be 64 hexadecimal digits");
  });
});
