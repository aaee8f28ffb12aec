import { describe, expect, it, vi } from "vitest";
import {
  currentAppTab,
  isMobileRootPage,
  isSidebarItemCurrent,
  mobileHeaderTitle,
  nextThemeChoice,
} from "./chrome";
import { PageTitleOverride } from "./page-title-override";

describe("mobile header title", () => {
  it.each([
    ["/account", { key: "account" }],
    ["/account/recharge", { key: "recharge" }],
    ["/account/ledger", { key: "ledger" }],
    ["/account/security", { key: "security" }],
    ["/account/unknown", { brand: true }],
    ["/categories", { key: "categories" }],
    ["/category/telegram", { key: "categories" }],
    ["/orders/buy/12", { key: "buy" }],
    ["/orders/detail", { key: "orderDetail" }],
    ["/orders/search", { key: "orders" }],
    ["/download", { key: "download" }],
    ["/login", { key: "login" }],
    // The category pages link to "/buy/…", which is not a titled path.
    ["/buy/12", { brand: true }],
    ["/elsewhere", { brand: true }],
  ])("%s", (path, title) => {
    expect(mobileHeaderTitle(path, null)).toEqual(title);
  });

  it("shows the purchase page's own title only under /orders/buy", () => {
    expect(mobileHeaderTitle("/orders/buy/12", "Telegram 老号")).toEqual({ text: "Telegram 老号" });
    expect(mobileHeaderTitle("/buy/12", "Telegram 老号")).toEqual({ brand: true });
    expect(mobileHeaderTitle("/orders/detail", "Telegram 老号")).toEqual({ key: "orderDetail" });
  });

  it("gives root pages no back button", () => {
    expect(["/categories", "/orders/search", "/account"].every(isMobileRootPage)).toBe(true);
    expect(["/account/ledger", "/category/x", "/orders/detail", "/buy/1"].some(isMobileRootPage)).toBe(false);
  });
});

describe("current item", () => {
  it.each([
    ["/", "/", true],
    ["/orders/search", "/", false],
    ["/orders/search", "/orders/search", true],
    ["/orders/search/x", "/orders/search", true],
    ["/orders/searching", "/orders/search", false],
    ["/account/recharge", "/account/recharge", true],
    ["/account", "/account/recharge", false],
  ])("sidebar: %s under %s is %s", (path, target, current) => {
    expect(isSidebarItemCurrent(path, target)).toBe(current);
  });

  it.each([
    ["/", "home"],
    ["/categories", "categories"],
    ["/category/telegram", "categories"],
    ["/orders/search", "orders"],
    ["/orders/detail", "orders"],
    ["/orders/buy/3", undefined],
    ["/account", "account"],
    ["/account/ledger", "account"],
    ["/buy/3", undefined],
  ])("tab bar: %s marks %s", (path, tab) => {
    expect(currentAppTab(path)).toBe(tab);
  });
});

it("theme button cycles system → light → dark → system", () => {
  expect([undefined, "system", "light", "dark"].map((choice) => nextThemeChoice(choice as never))).toEqual([
    "light",
    "light",
    "dark",
    "system",
  ]);
});

describe("PageTitleOverride", () => {
  it("stores nothing for blank text and tells subscribers only about changes", () => {
    const listener = vi.fn();
    const unsubscribe = PageTitleOverride.subscribe(listener);
    PageTitleOverride.set("  ");
    expect(PageTitleOverride.get()).toBeNull();
    expect(listener).not.toHaveBeenCalled();

    PageTitleOverride.set("Gmail 账号");
    PageTitleOverride.set("Gmail 账号");
    expect(PageTitleOverride.get()).toBe("Gmail 账号");
    expect(listener).toHaveBeenCalledTimes(1);

    PageTitleOverride.set("");
    PageTitleOverride.clear();
    expect(PageTitleOverride.get()).toBeNull();
    expect(listener).toHaveBeenCalledTimes(2);
    unsubscribe();
  });
});
