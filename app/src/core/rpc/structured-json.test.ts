import { describe, expect, it } from "vitest";
import vectors from "../../../../contract/vectors/structured-json.json";
import { parseStructured, stringifyStructured } from "./structured-json";

const date = new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 6));
const ISO = "2024-01-02T03:04:05.006Z";

describe("structured JSON encoding", () => {
  const shared = { id: 1 };
  const cyclic: Record<string, unknown> = { n: 1 };
  cyclic.self = cyclic;

  it.each<[string, unknown, string]>([
    ["an input object", { limit: 20 }, '{"json":{"limit":20}}'],
    [
      "a member left undefined",
      { limit: 20, cursor: undefined },
      '{"json":{"limit":20,"cursor":null},"meta":{"values":{"cursor":["undefined"]}}}',
    ],
    ["no input", undefined, '{"json":null,"meta":{"values":["undefined"]}}'],
    ["null", null, '{"json":null}'],
    [
      "a bigint",
      { n: -12345678901234567890n },
      '{"json":{"n":"-12345678901234567890"},"meta":{"values":{"n":["bigint"]}}}',
    ],
    ["a date", { at: date }, `{"json":{"at":"${ISO}"},"meta":{"values":{"at":["Date"]}}}`],
    [
      "an error",
      { e: new RangeError("out") },
      '{"json":{"e":{"name":"RangeError","message":"out"}},"meta":{"values":{"e":["Error"]}}}',
    ],
    ["a regexp", /a\/b/gu, '{"json":"/a\\\\/b/gu","meta":{"values":["regexp"]}}'],
    [
      "special numbers",
      [NaN, Infinity, -Infinity, -0, 0],
      '{"json":["NaN","Infinity","-Infinity","-0",0],"meta":{"values":{"0":["number"],"1":["number"],"2":["number"],"3":["number"]}}}',
    ],
    [
      "a URL",
      new URL("https://a.example/x?y=1"),
      '{"json":"https://a.example/x?y=1","meta":{"values":["URL"]}}',
    ],
    [
      "a typed array",
      { b: new Int16Array([-1, 2]) },
      '{"json":{"b":[-1,2]},"meta":{"values":{"b":[["typed-array","Int16Array"]]}}}',
    ],
    [
      "nested members with points in keys",
      { "a.b": [{ c: undefined }] },
      '{"json":{"a.b":[{"c":null}]},"meta":{"values":{"a\\\\.b.0.c":["undefined"]}}}',
    ],
    [
      "a set with annotated members",
      new Set([1n, "x"]),
      '{"json":["1","x"],"meta":{"values":["set",{"0":["bigint"]}]}}',
    ],
    [
      "a map inside an object",
      { m: new Map<unknown, unknown>([[date, { u: undefined }]]) },
      `{"json":{"m":[["${ISO}",{"u":null}]]},"meta":{"values":{"m":["map",{"0.0":["Date"],"0.1.u":["undefined"]}]}}}`,
    ],
    [
      "a recurring object",
      { x: [shared], y: shared },
      '{"json":{"x":[{"id":1}],"y":{"id":1}},"meta":{"referentialEqualities":{"y":["x.0"]}}}',
    ],
    ["a recurring root", cyclic, '{"json":{"n":1,"self":null},"meta":{"referentialEqualities":[["self"]]}}'],
  ])("%s", (_, value, text) => {
    expect(stringifyStructured(value)).toBe(text);
  });

  it.each([
    ["__proto__", JSON.parse('{"a":{"__proto__":1}}') as unknown],
    ["constructor", { constructor: 1 }],
    ["prototype", [{ prototype: 2 }]],
  ])("refuses the key %s", (key, value) => {
    expect(() => stringifyStructured(value)).toThrow(
      `Detected property ${key}. This is a prototype pollution risk, please remove it from your object.`,
    );
  });
});

describe("structured JSON decoding", () => {
  it.each(vectors.map((vector) => [vector.name, vector.text]))(
    "vector %s encodes back to the same text",
    (_, text) => {
      expect(stringifyStructured(parseStructured(text))).toBe(text);
    },
  );

  it("restores every special value", () => {
    const value = {
      none: undefined,
      big: 2n ** 70n,
      at: date,
      error: new Error("bad"),
      pattern: /x+\//gim,
      set: new Set([1, date, undefined]),
      map: new Map<unknown, unknown>([
        [{ k: 1 }, new Set([2n])],
        ["s", NaN],
      ]),
      numbers: [NaN, Infinity, -Infinity],
      url: new URL("https://example.com/p?q=1"),
      bytes: new Uint8Array([1, 255]),
      floats: new Float64Array([0.25, -1e300]),
      "dotted.key": { "x.y": undefined },
      holey: Object.assign(new Array<unknown>(3), { 2: 3 }),
    };
    expect(parseStructured(stringifyStructured(value))).toStrictEqual({
      ...value,
      holey: [undefined, undefined, 3],
    });
    expect(Object.is(parseStructured(stringifyStructured(-0)), -0)).toBe(true);
    expect(parseStructured(stringifyStructured(new TypeError("t")))).toMatchObject({
      name: "TypeError",
      message: "t",
    });
  });

  it("restores shared instances and cycles", () => {
    const shared = { id: 1 };
    const root: Record<string, unknown> = { a: shared, b: [shared], m: new Map([["k", shared]]) };
    root.self = root;
    const decoded = parseStructured(stringifyStructured(root)) as typeof root & {
      a: object;
      b: object[];
      m: Map<string, object>;
    };
    expect(decoded.self).toBe(decoded);
    expect(decoded.b[0]).toBe(decoded.a);
    expect(decoded.m.get("k")).toBe(decoded.a);
    expect(decoded.a).toEqual({ id: 1 });
  });

  it.each([
    '{"json":{},"meta":{"values":{"__proto__.polluted":["undefined"]}}}',
    '{"json":{"a":{}},"meta":{"values":{"a":["map",{"constructor.prototype.x":["Date"]}]}}}',
    '{"json":{"a":{}},"meta":{"referentialEqualities":{"a":["constructor.prototype.polluted"]}}}',
  ])("refuses annotation paths through prototype keys: %s", (text) => {
    expect(() => parseStructured(text)).toThrow(/Detected property (__proto__|constructor)/);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each([
    ['{"json":1,"meta":{"values":["class"]}}', "Unknown transformation: class"],
    [
      '{"json":[1],"meta":{"values":[["typed-array","BigInt64Array"]]}}',
      "Unknown transformation: typed-array,BigInt64Array",
    ],
    ['{"json":{"a":1},"meta":{"values":{"a":["symbol"]}}}', "Unknown transformation: symbol"],
  ])("refuses unknown annotations: %s", (text, message) => {
    expect(() => parseStructured(text)).toThrow(message);
  });
});
