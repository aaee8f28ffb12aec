import { afterEach, describe, expect, it, vi } from "vitest";
import { serviceUrl } from "../../core/service-addresses";
import { canSubmit, larkLoginUrl, randomState } from "./login-flow";

afterEach(() => vi.unstubAllGlobals());

describe("login rules", () => {
  it.each([
    ["password", { account: " ops ", password: " " }, true],
    ["password", { account: "  ", password: "pw" }, false],
    ["password", { account: "ops", password: "" }, false],
    ["code", { email: " a@b.c ", code: " 1 " }, true],
    ["code", { email: "a@b.c", code: "  " }, false],
    ["code", { email: " ", code: "123456" }, false],
  ] as const)("%s mode with %j is complete: %s", (mode, typed, complete) => {
    expect(canSubmit(mode, { account: "", password: "", email: "", code: "", ...typed })).toBe(complete);
  });

  it("hands the Lark sign-in a callback to the hand-over address with its state", () => {
    const url = new URL(larkLoginUrl("s-1"));
    expect(`${url.origin}${url.pathname}`).toBe(serviceUrl("/api/auth/lark/login"));
    expect(url.searchParams.get("callbackUrl")).toBe("/api/admin/lark-handoff?state=s-1");
    expect(url.search).toBe("?callbackUrl=%2Fapi%2Fadmin%2Flark-handoff%3Fstate%3Ds-1");
  });

  it("draws a version-4 UUID also where randomUUID is missing", () => {
    const real = globalThis.crypto;
    vi.stubGlobal("crypto", { getRandomValues: (bytes: Uint8Array) => real.getRandomValues(bytes) });
    const a = randomState();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(randomState()).not.toBe(a);
  });
});
