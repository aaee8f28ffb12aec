import { describe, expect, it } from "vitest";
import {
  allowedPaymentSystems,
  cheapestOffer,
  cooldownUntil,
  expiryEstimate,
  formatCooldown,
  formatCountdown,
  formatOneDecimal,
  formatPrice,
  isRateLimitNotice,
  keepPaymentChoice,
  needsLiveRefresh,
  offerState,
  paymentAddress,
  PaymentTracker,
  pickerMatches,
  sortItems,
  splitTitle,
  toggleSort,
  type AccsItem,
  type AccsOrder,
  type SortList,
} from "./accsmarket-model";

describe("titles", () => {
  it.each([
    ["Gmail  Aged |  2FA,  US IP | lot 3", "Gmail Aged", "2FA, US IP | lot 3"],
    ["No bar here", "No bar here", ""],
    [" | only description", "| only description", "only description"],
  ])("%s", (title, name, description) => {
    expect(splitTitle(title)).toEqual({ name, description });
  });
});

describe("sorting", () => {
  it("cycles a column: appended ascending, then descending, then removed", () => {
    let list: SortList = [{ field: "local_stock", dir: "desc" }];
    list = toggleSort(list, "price");
    expect(list).toEqual([
      { field: "local_stock", dir: "desc" },
      { field: "price", dir: "asc" },
    ]);
    list = toggleSort(list, "price");
    expect(list[1]).toEqual({ field: "price", dir: "desc" });
    expect(toggleSort(list, "price")).toEqual([{ field: "local_stock", dir: "desc" }]);
  });

  it("compares field by field as numbers", () => {
    const rows = [
      { id: 1, stock: 5, price: "2.5" },
      { id: 2, stock: 5, price: "$1.0" },
      { id: 3, stock: 9, price: "" },
    ];
    const sorted = sortItems(rows as never[], [
      { field: "stock", dir: "desc" },
      { field: "price", dir: "asc" },
    ]) as typeof rows;
    expect(sorted.map((r) => r.id)).toEqual([3, 2, 1]);
  });

  it("formats prices and ratings", () => {
    expect([formatPrice(1.5), formatPrice(0.0512), formatPrice(0)]).toEqual(["$1.50", "$0.051", "—"]);
    expect([formatOneDecimal(4), formatOneDecimal(4.25), formatOneDecimal(0)]).toEqual(["4", "4.3", "—"]);
  });
});

describe("payment methods", () => {
  it("a total of 0.30 offers only the cheap methods, and 108 falls back to the first", () => {
    expect(allowedPaymentSystems(0.3).map((s) => s.label)).toEqual([
      "Balance",
      "BNB (BEP20)",
      "Litecoin (LTC)",
      "Bitcoin Cash (BCH)",
      "BUSD (BEP20)",
      "Tron (TRX)",
    ]);
    expect(keepPaymentChoice("108", 0.3)).toBe("34");
    expect(keepPaymentChoice("109", 0.3)).toBe("109");
  });
});

describe("offers", () => {
  it("picks the cheapest, the earlier on ties, and refuses short offers", () => {
    const offers = [
      { partner_id: "a", price: 2, qty: 5 },
      { partner_id: "b", price: 1, qty: 2 },
      { partner_id: "c", price: 1, qty: 9 },
    ];
    expect(cheapestOffer(offers)?.partner_id).toBe("b");
    expect(offerState(offers[1]!, 3)).toBe("insufficient");
    expect(offerState({ partner_id: "d", price: 1, qty: 0 }, 1)).toBe("soldOut");
    expect(offerState(offers[0]!, 5)).toBe("ok");
  });

  it("refreshes a cache older than 72 hours, or never synced", () => {
    const now = Date.UTC(2026, 0, 10);
    const hours = (h: number) => now - h * 3600 * 1000;
    expect(needsLiveRefresh({ status: "ok", lastSyncedAt: hours(73) }, now)).toBe(true);
    expect(needsLiveRefresh({ status: "ok", lastSyncedAt: hours(71) }, now)).toBe(false);
    expect(needsLiveRefresh({ status: "never", lastSyncedAt: null }, now)).toBe(true);
  });
});

describe("orders", () => {
  const order = (patch: Partial<AccsOrder>): AccsOrder =>
    ({
      status: "pending",
      expire_estimate_at: null,
      expires_at: null,
      raw_response: null,
      ...patch,
    }) as AccsOrder;

  it("estimates expiry from the order, the payment record, then the expiry", () => {
    expect(expiryEstimate(order({ expire_estimate_at: 5, expires_at: 9 }))).toBe(5);
    expect(
      expiryEstimate(
        order({ raw_response: { expiration_estimate_date: "2026-01-01T00:00:00.000Z" }, expires_at: 9 }),
      ),
    ).toBe(Date.UTC(2026, 0, 1));
    expect(expiryEstimate(order({ raw_response: { expiration_estimate_date: "soon" }, expires_at: 9 }))).toBe(
      9,
    );
    expect(expiryEstimate(order({}))).toBeNull();
  });

  it("counts down and shows cool-downs", () => {
    expect(formatCountdown(3_900_000)).toBe("1h 5m");
    expect(formatCountdown(249_000)).toBe("4m 9s");
    expect(formatCountdown(0)).toBeNull();
    expect([formatCooldown(42_000), formatCooldown(65_000)]).toEqual(["42s", "1m 05s"]);
  });

  it.each([
    ["Please wait 60 seconds and try again.", true],
    ["You cannot download orders so often", true],
    ["429 Too  Many Requests", true],
    ["rate-limit exceeded", true],
    ["login@mail.com----Passw0rd", false],
    [`wait 60 seconds and try again ${"x".repeat(300)}`, false],
    ["", false],
  ])("rate-limit notice: %s", (text, expected) => {
    expect(isRateLimitNotice(text)).toBe(expected);
  });

  it("sets the payment id on a payment address that parses", () => {
    expect(paymentAddress("http://h/pay/1?a=b", "P9")).toBe("http://h/pay/1?a=b&paymentId=P9");
    expect(paymentAddress("not a url", "P9")).toBe("not a url");
  });
});

describe("payment tracking", () => {
  it("cools a blocked id down for 90 s, or max(retry-after, 60) s", () => {
    const now = 1_000_000;
    expect(cooldownUntil({ upstreamStatus: 429 }, now)).toBe(now + 90_000);
    expect(cooldownUntil({ upstreamStatus: 429, retryAfterSeconds: 30 }, now)).toBe(now + 60_000);
    expect(cooldownUntil({ retryAfterMs: 120_500 }, now)).toBe(now + 121_000);
    expect(cooldownUntil({ cooldownUntil: now + 5_000, retryAfterSeconds: 300 }, now)).toBe(now + 5_000);
  });

  it("stops after three failures and never runs a fourth", async () => {
    const tracker = new PaymentTracker(() => 0);
    let calls = 0;
    const failing = async () => {
      calls++;
      return { ok: false, body: { error: "boom" } };
    };
    for (let i = 0; i < 5; i++) await tracker.lookUp("P1", "info", failing);
    expect(calls).toBe(3);
    tracker.reset("P1");
    await tracker.lookUp("P1", "info", failing);
    expect(calls).toBe(4);
  });

  it("a blocked answer rests the id instead of counting a failure", async () => {
    let now = 0;
    const tracker = new PaymentTracker(() => now);
    let calls = 0;
    const blocked = async () => {
      calls++;
      return { ok: false, body: { upstreamStatus: 429 } };
    };
    await tracker.lookUp("P2", "info", blocked);
    await tracker.lookUp("P2", "info", blocked);
    expect(calls).toBe(1);
    expect(tracker.infoFailures.get("P2")).toBeUndefined();
    now = 90_001;
    await tracker.lookUp("P2", "info", blocked);
    expect(calls).toBe(2);
  });
});

describe("product picker", () => {
  const item = (patch: Partial<AccsItem>): AccsItem =>
    ({
      external_id: 1,
      title: "Gmail | aged",
      display_label_zh: null,
      url: "",
      category: "gmail",
      subcategory: "Aged",
      price: 1,
      stock: 1,
      local_stock: 0,
      rating: 0,
      reject_rate: 0,
      sales: 0,
      ...patch,
    }) as AccsItem;

  it("keeps items in stock that match every filter and the search", () => {
    const items = [
      item({ external_id: 1, stock: 0 }),
      item({ external_id: 2, stock: 3, title: "Gmail | with 2FA" }),
      item({ external_id: 3, stock: 9, category: "telegram", title: "Telegram | fresh" }),
      item({ external_id: 4, stock: 5 }),
    ];
    expect(
      pickerMatches(items, "", "", "", [{ field: "stock", dir: "desc" }]).map((i) => i.external_id),
    ).toEqual([3, 4, 2]);
    expect(pickerMatches(items, "gmail", "", "2fa", []).map((i) => i.external_id)).toEqual([2]);
    expect(pickerMatches(items, "", "", "4", []).map((i) => i.external_id)).toEqual([4]);
  });
});
