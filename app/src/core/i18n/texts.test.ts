import { afterEach, describe, expect, it, vi } from "vitest";
import { brandName, readStoredLocale } from "./locales";
import { pickLabel, pickTitle } from "./picks";
import { createTextFunction, mergeTexts } from "./texts";

const home = {
  title: "云栈铺",
  count: "共 {total} 个 · 显示 {filtered} 个",
  steps: ["选择", "下单", "支付", "收货"],
  hero: { cta: { label: "开始" } },
  quoted: "用 '{name}' 表示参数",
  orders: "{n, plural, one {# order} other {# orders}}",
  paidAt: "支付于 {at, time, short}",
  broken: "共 {total 个",
  apostrophe: "Don't stop",
};

afterEach(() => vi.restoreAllMocks());

describe("text function", () => {
  const t = createTextFunction("zh", "home", home);

  it("reads dotted keys through objects and arrays", () => {
    expect(t("title")).toBe("云栈铺");
    expect(t("steps.3")).toBe("收货");
    expect(t("hero.cta.label")).toBe("开始");
    expect(t("apostrophe")).toBe("Don't stop");
  });

  it("formats ICU arguments, plurals and quoted braces", () => {
    expect(t("count", { total: 12, filtered: 3 })).toBe("共 12 个 · 显示 3 个");
    expect(t("quoted")).toBe("用 {name} 表示参数");
    expect(createTextFunction("en", "home", home)("orders", { n: 1 })).toBe("1 order");
    expect(createTextFunction("en", "home", home)("orders", { n: 5 })).toBe("5 orders");
  });

  it("shows times in Asia/Shanghai", () => {
    expect(t("paidAt", { at: new Date(Date.UTC(2025, 0, 1, 16, 5)) })).toMatch(/00:05/);
  });

  it.each([
    ["missing", "nope"],
    ["missing step into a text", "title.more"],
    ["index past the end", "steps.4"],
    ["array property that is no index", "steps.length"],
    ["inherited member", "constructor"],
    ["not a text", "steps"],
    ["malformed message", "broken"],
    ["argument not given", "count"],
  ])("falls back to namespace.key and reports it: %s", (_case, key) => {
    const report = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(t(key)).toBe(`home.${key}`);
    expect(report).toHaveBeenCalledOnce();
    expect(String(report.mock.calls[0]?.[0])).toContain(`home.${key}`);
  });

  it("gives raw values and tells which keys exist", () => {
    expect(t.raw("steps")).toEqual(home.steps);
    expect(t.raw("count")).toBe(home.count);
    expect(t.has("steps.0")).toBe(true);
    expect(t.has("hero.cta")).toBe(true);
    expect(t.has("hero.nope")).toBe(false);
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(t.raw("faq")).toBeUndefined();
  });

  it("treats a missing namespace as missing keys", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(createTextFunction("zh", "buy", undefined)("submit")).toBe("buy.submit");
  });
});

describe("mergeTexts", () => {
  it("merges objects member by member and lets other values replace", () => {
    const base = {
      detail: { notFound: "Product not found or delisted", back: "Back" },
      nav: { appTabs: { home: "Home", orders: "Orders" } },
      home: { steps: ["a", "b", "c", "d"] },
    };
    const module = {
      nav: { appTabs: { home: "ホーム" } },
      home: { steps: ["x", "y"] },
      buy: { submit: "購入" },
    };
    expect(mergeTexts(base, module)).toEqual({
      detail: { notFound: "Product not found or delisted", back: "Back" },
      nav: { appTabs: { home: "ホーム", orders: "Orders" } },
      home: { steps: ["x", "y"] },
      buy: { submit: "購入" },
    });
    expect(base.nav.appTabs.home).toBe("Home");
  });

  it("keeps the base when the module failed", () => {
    const base = { nav: { a: "A" } };
    expect(mergeTexts(base, null)).toBe(base);
  });
});

describe("picks", () => {
  it.each([
    ["zh", "标题", "Title", "标题"],
    ["zh", "", "Title", "Title"],
    ["en", "标题", "Title", "Title"],
    ["ja", "标题", "", "标题"],
    ["ko", "", "", ""],
  ])("pickTitle(%s, %j, %j) = %j", (locale, zh, en, expected) => {
    expect(pickTitle(locale, zh, en)).toBe(expected);
  });

  it.each<[string, Parameters<typeof pickLabel>[1], string]>([
    ["zh", { zh: "会员", en: "Member", ja: "会員" }, "会员"],
    ["zh", { en: "Member" }, "Member"],
    ["zh", { ja: "会員" }, ""],
    ["ja", { zh: "会员", en: "Member" }, "Member"],
    ["ja", { zh: "会员", ja: "" }, "会员"],
    ["ko", { zh: "会员", en: "Member", ko: "회원" }, "회원"],
    ["en", { zh: "会员", ja: "会員" }, "会员"],
    ["fr", { zh: "会员", en: "Member" }, "Member"],
    ["en", {}, ""],
  ])("pickLabel(%s, %j) = %j", (locale, labels, expected) => {
    expect(pickLabel(locale, labels)).toBe(expected);
  });

  it("names the brand per locale, zh for anything else", () => {
    expect(["zh", "en", "ja", "ko", "fr"].map(brandName)).toEqual([
      "云栈铺",
      "Zentro",
      "ソラバコ",
      "하늘창고",
      "云栈铺",
    ]);
  });
});

describe("readStoredLocale", () => {
  afterEach(() => localStorage.clear());

  it.each([
    [null, "zh"],
    ["ja", "ja"],
    ["fr", "zh"],
    ["EN", "zh"],
  ])("stored %j starts in %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("morvik:locale", stored);
    expect(readStoredLocale()).toBe(expected);
  });

  it("means zh when storage is unreadable", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStoredLocale()).toBe("zh");
  });
});
