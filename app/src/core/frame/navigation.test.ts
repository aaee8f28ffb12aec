import { describe, expect, it } from "vitest";
import { resolveAppTarget, type AppTarget } from "./navigation";

describe("resolveAppTarget", () => {
  it.each<[AppTarget, string | undefined, ReturnType<typeof resolveAppTarget>]>([
    ["/orders/search", undefined, { external: false, path: "/orders/search", locale: undefined }],
    ["/en/orders/search", undefined, { external: false, path: "/orders/search", locale: "en" }],
    ["/ko", undefined, { external: false, path: "/", locale: "ko" }],
    ["/ja?tab=1#top", undefined, { external: false, path: "/?tab=1#top", locale: "ja" }],
    // Only whole segments count: "/english" is an ordinary path.
    ["/english/page", undefined, { external: false, path: "/english/page", locale: undefined }],
    ["/zhx", undefined, { external: false, path: "/zhx", locale: undefined }],
    // An explicit locale wins over the segment.
    ["/en/account", "ja", { external: false, path: "/account", locale: "ja" }],
    ["/account", "ko", { external: false, path: "/account", locale: "ko" }],
    [
      { pathname: "/orders/detail", query: { id: "A 1", skip: null, gone: undefined, n: 2 }, hash: "pay" },
      undefined,
      { external: false, path: "/orders/detail?id=A+1&n=2#pay", locale: undefined },
    ],
    [
      { pathname: "/en/buy/7", hash: "#form" },
      undefined,
      { external: false, path: "/buy/7#form", locale: "en" },
    ],
    ["https://example.com/x", undefined, { external: true, href: "https://example.com/x" }],
    ["mailto:help@example.com", "en", { external: true, href: "mailto:help@example.com" }],
    ["//cdn.example.com/a.png", undefined, { external: true, href: "//cdn.example.com/a.png" }],
    [
      { pathname: "https://example.com/pay", query: { id: 5 } },
      undefined,
      { external: true, href: "https://example.com/pay?id=5" },
    ],
  ])("%j (locale %s)", (target, locale, expected) => {
    expect(resolveAppTarget(target, locale as never)).toEqual(expected);
  });
});
