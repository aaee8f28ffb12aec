import { describe, expect, it } from "vitest";
import {
  balanceThreshold,
  nextSort,
  productsPath,
  purchaseMessage,
  purchaseQuantity,
  settleAll,
  settleMessage,
  syncStep,
  type SettleReply,
} from "./buyaccs-model";

const t = (key: string, args: Record<string, string | number> = {}) =>
  key +
  Object.entries(args)
    .map(([k, v]) => `|${k}=${v}`)
    .join("");

describe("lists", () => {
  it("cycles one column's sort: ascending, descending, off; another column starts again", () => {
    const asc = nextSort(null, "price");
    expect(asc).toEqual({ field: "price", dir: "asc" });
    const desc = nextSort(asc, "price");
    expect(desc).toEqual({ field: "price", dir: "desc" });
    expect(nextSort(desc, "price")).toBeNull();
    expect(nextSort(desc, "synced_at")).toEqual({ field: "synced_at", dir: "asc" });
  });

  it("sends only the filters that are set", () => {
    const base = { page: 2, search: " tg ", category: "", subcategory: "", onlyOff: true, onlyStock: false };
    expect(productsPath({ ...base, sort: { field: "reject_rate", dir: "desc" } })).toBe(
      "/api/buyaccs/products?page=2&search=tg&onlyOff=1&sort=reject_rate%3Adesc",
    );
  });

  it.each([
    ["0", 1],
    ["abc", 1],
    ["", 1],
    ["3.9", 3],
    ["-2", 1],
    ["12", 12],
  ])("reads the purchase quantity %j as %i", (text, quantity) => {
    expect(purchaseQuantity(text)).toBe(quantity);
  });

  it.each([
    ["0", 0],
    ["12.5", 12.5],
    ["-1", null],
    ["x", null],
    ["", null],
  ])("reads the low-balance threshold %j as %j", (text, value) => {
    expect(balanceThreshold(text)).toBe(value);
  });
});

describe("sync loop", () => {
  const zero = { inserted: 0, updated: 0, skipped: 0 };

  it("adds up the counts and follows nextIndex, else the next task", () => {
    const first = syncStep(zero, 0, { ok: true, inserted: 2, updated: 1, skippedMinCount: 1, nextIndex: 3 });
    expect(first).toMatchObject({ next: 3, done: false, totals: { inserted: 2, updated: 1, skipped: 1 } });
    expect(syncStep(first.totals, 3, { ok: true, inserted: 1 }).next).toBe(4);
    expect(syncStep(first.totals, 4, { ok: true, finished: true })).toMatchObject({ next: null, done: true });
  });

  it("ends on an error without ok and nextIndex, goes on past any other error", () => {
    expect(syncStep(zero, 0, { ok: false, error: "未配置" })).toMatchObject({ next: null, error: "未配置" });
    expect(syncStep(zero, 0, { ok: true, error: "19:1 failed", nextIndex: 1 })).toMatchObject({
      next: 1,
      error: "19:1 failed",
    });
  });
});

describe("settlement", () => {
  it("stops after ten rounds even when purchases remain", async () => {
    let rounds = 0;
    const outcome = await settleAll(async () => {
      rounds++;
      return { ok: true, settledCount: 1, remaining: 5 } satisfies SettleReply;
    });
    expect(rounds).toBe(10);
    expect(outcome).toEqual({ settled: 10, remaining: 5, reason: null });
    expect(settleMessage(outcome, t)).toBe("baSettleDone|count=10baSettleLeft|count=5");
  });

  it("stops when a round settles nothing and shows the first reason; one round for one purchase", async () => {
    const reply: SettleReply = {
      ok: true,
      settledCount: 0,
      remaining: 2,
      results: [{ settled: false, reason: "download_url 未就绪" }],
    };
    const bodies: unknown[] = [];
    const outcome = await settleAll(async (body) => {
      bodies.push(body);
      return reply;
    }, 7);
    expect(bodies).toEqual([{ id: 7 }]);
    expect(settleMessage(outcome, t)).toBe("download_url 未就绪");
    expect(settleMessage({ settled: 0, remaining: 0, reason: null }, t)).toBe("baSettleNone");
  });

  it("words a purchase by whether it is already in the pool", () => {
    expect(
      purchaseMessage(3, 2.7, { ok: true, settled: true, lines: 3, totalPrice: 2.7, balance: 497.3 }, t),
    ).toBe("baBought|quantity=3|total=2.70baBoughtPooled|lines=3baBoughtBalance|balance=497.30");
    expect(purchaseMessage(2, 1.8, { ok: true, settled: false }, t)).toBe(
      "baBought|quantity=2|total=1.80baBoughtPending",
    );
  });
});
