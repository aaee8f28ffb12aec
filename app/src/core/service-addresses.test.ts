import { describe, expect, it } from "vitest";
import { RPC_URL, SERVICE_ORIGIN, serviceOriginOf, serviceUrl, serviceUrlFrom } from "./service-addresses";

describe("serviceOriginOf", () => {
  it.each([
    ["https://shop.example/rpc", "https://shop.example"],
    ["https://shop.example/rpc/", "https://shop.example"],
    ["https://shop.example/base/rpc", "https://shop.example/base"],
    ["https://shop.example/xrpc", "https://shop.example/xrpc"],
    ["https://shop.example/rpc/v2", "https://shop.example/rpc/v2"],
    ["https://shop.example", "https://shop.example"],
  ])("%s -> %s", (rpcUrl, origin) => {
    expect(serviceOriginOf(rpcUrl)).toBe(origin);
  });

  it("is what the build's RPC_URL gives", () => {
    expect(SERVICE_ORIGIN).toBe(serviceOriginOf(RPC_URL));
    expect(SERVICE_ORIGIN.endsWith("/")).toBe(false);
  });
});

describe("serviceUrl", () => {
  const origin = "https://shop.example";
  it.each([
    ["/api/app/version", "https://shop.example/api/app/version"],
    ["api/app/version", "https://shop.example/api/app/version"],
    ["https://cdn.example/a.png", "https://cdn.example/a.png"],
    ["http://cdn.example/a.png", "http://cdn.example/a.png"],
    ["HTTPS://cdn.example/a.png", "https://shop.example/HTTPS://cdn.example/a.png"],
    ["", "https://shop.example/"],
  ])("%s", (path, url) => {
    expect(serviceUrlFrom(origin, path)).toBe(url);
  });

  it("hangs paths off SERVICE_ORIGIN", () => {
    expect(serviceUrl("api/presence")).toBe(`${SERVICE_ORIGIN}/api/presence`);
  });
});
