// @vitest-environment node
// Round trips through the reference service: values sealed here are opened,
// re-sealed and returned by the C++ side. MORVIK_SERVER_BIN overrides the binary;
// MORVIK_SKIP_INTEROP=1 skips (a missing binary is otherwise a failure).
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createStorefrontRpc } from "./rpc-setup";
import type { StorefrontRpc } from "./storefront-rpc";

const TEST_KEY = "5e".repeat(16) + "a7".repeat(16);
const REPO = resolve(import.meta.dirname, "../../../..");

function serverBinary(): string {
  const candidates = process.env.MORVIK_SERVER_BIN
    ? [process.env.MORVIK_SERVER_BIN]
    : [join(REPO, "build/bin/morvik-server"), join(REPO, "build/server-dev/bin/morvik-server")];
  const found = candidates.find((path) => existsSync(path));
  if (!found) throw new Error(`morvik-server not found (looked at ${candidates.join(", ")}); build it first`);
  return found;
}

function startServer(binary: string, dbPath: string): Promise<{ process: ChildProcess; url: string }> {
  const child = spawn(binary, ["--sandbox", "--listen", "127.0.0.1:0", "--db", dbPath], {
    env: { ...process.env, MORVIK_PAYLOAD_KEY: TEST_KEY },
    stdio: ["ignore", "pipe", "pipe"],
  });
  return new Promise((resolvePromise, reject) => {
    let output = "";
    const timer = setTimeout(() => fail(new Error(`no "listening on" line within 20 s:\n${output}`)), 20_000);
    const fail = (error: Error) => {
      clearTimeout(timer);
      child.kill();
      reject(error);
    };
    const read = (chunk: Buffer) => {
      output += chunk.toString("utf8");
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolvePromise({ process: child, url: `http://127.0.0.1:${match[1]}/rpc` });
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.on("error", fail);
    child.on("exit", (code) => fail(new Error(`morvik-server exited with ${code}:\n${output}`)));
  });
}

describe.skipIf(process.env.MORVIK_SKIP_INTEROP === "1")("interop with the reference service", () => {
  let server: ChildProcess | undefined;
  let client: StorefrontRpc["client"];
  const dir = mkdtempSync(join(tmpdir(), "morvik-interop-"));

  beforeAll(async () => {
    const started = await startServer(serverBinary(), join(dir, "interop.db"));
    server = started.process;
    client = createStorefrontRpc({ url: started.url, payloadKey: TEST_KEY }).client;
  }, 30_000);

  afterAll(() => {
    server?.removeAllListeners("exit");
    server?.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  const date = new Date(Date.UTC(2024, 1, 29, 23, 59, 59, 999));
  const shared = { id: "shared", list: [1, 2] };
  const cyclic: Record<string, unknown> = { name: "cycle" };
  cyclic.self = cyclic;
  const values: [string, unknown][] = [
    ["no input", undefined],
    ["null", null],
    ["plain object", { limit: 20, title: "云栈铺 🎉", price: 19.99, ok: true, none: null, list: [1, "a"] }],
    ["undefined member", { limit: 20, cursor: undefined }],
    ["bigint", { big: 123456789012345678901234567890n, negative: -5n }],
    ["date", { at: date }],
    ["error", { failure: new Error("boom") }],
    ["regexp", { pattern: /a\/b+/gi }],
    ["set", { members: new Set([1, "b", date, undefined]) }],
    [
      "map",
      {
        entries: new Map<unknown, unknown>([
          ["k", new Set([1n])],
          [2, { at: date }],
        ]),
      },
    ],
    ["special numbers", { values: [Number.NaN, Infinity, -Infinity, -0, 0] }],
    ["url", { link: new URL("https://example.com/path?q=1") }],
    [
      "typed arrays",
      { bytes: new Uint8Array([0, 255]), floats: new Float64Array([0.5, -2]), words: new Int32Array([-1]) },
    ],
    ["keys with points", { "a.b": { "c.d": undefined } }],
    ["root date", date],
    ["root map", new Map([["x", 1n]])],
    ["shared instance", { a: shared, b: { c: shared } }],
    ["root recurrence", cyclic],
  ];

  it("returns every kind of value unchanged from sandbox.echo and sandbox.echoWrite", async () => {
    // All started in one turn: one GET and one POST, each carrying every value.
    const queried = Promise.all(values.map(([, value]) => client.query("sandbox.echo", value)));
    const written = Promise.all(values.map(([, value]) => client.mutation("sandbox.echoWrite", value)));
    const [fromQuery, fromMutation] = await Promise.all([queried, written]);

    values.forEach(([name, value], index) => {
      expect({ name, value: fromQuery[index] }).toStrictEqual({ name, value });
      expect({ name, value: fromMutation[index] }).toStrictEqual({ name, value });
    });
    const echoed = (name: string) => fromQuery[values.findIndex(([candidate]) => candidate === name)];
    expect(Object.is((echoed("special numbers") as { values: number[] }).values[3], -0)).toBe(true);
    const echoedShared = echoed("shared instance") as { a: object; b: { c: object } };
    expect(echoedShared.b.c).toBe(echoedShared.a);
    const echoedCycle = echoed("root recurrence") as { self: unknown };
    expect(echoedCycle.self).toBe(echoedCycle);
  });

  it("answers categories.publicList with the platform categories", async () => {
    const categories = await client.query("categories.publicList", undefined);
    expect(Array.isArray(categories)).toBe(true);
    for (const category of categories) expect(typeof category.code).toBe("string");
  });
});
