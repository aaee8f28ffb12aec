import { describe, expect, it } from "vitest";
import type { LogicalVariant, LvMember } from "../core/procedures";
import {
  costRange,
  highConfidenceGroups,
  isSoldOut,
  memberBadge,
  moveRequest,
  nextPricingMode,
  pageCount,
  readSuggestions,
  runExtraction,
  stockRefreshOutcome,
  variantName,
  variantSave,
  variantForm,
} from "./variants-model";

const member = (over: Partial<LvMember> = {}): LvMember => ({
  externalId: 2,
  supplierCode: "accsmarket",
  title: "Twitter Aged",
  titleZh: "推特老号",
  cost: 1.8,
  soldOut: false,
  enabled: true,
  localPool: 0,
  directStock: 5,
  locked: false,
  ...over,
});

const variant = (over: Partial<LogicalVariant> = {}): LogicalVariant => ({
  id: 7,
  enabled: true,
  labelZh: "",
  labelEn: "",
  descZh: "",
  descEn: "",
  sortOrder: 0,
  sourcingMode: null,
  pricingMode: "max",
  manualCost: null,
  priceCost: 1.8,
  minCost: 1.5,
  maxCost: 1.8,
  stockPool: 0,
  stockDirect: 5,
  memberCount: 1,
  status: "active",
  members: [member()],
  ...over,
});

describe("the pricing cycle", () => {
  it("returns to the starting mode after four presses", () => {
    let mode = nextPricingMode("median");
    const seen = [mode];
    for (let i = 0; i < 3; i++) seen.push((mode = nextPricingMode(mode)));
    expect(seen).toEqual(["manual", "max", "min", "median"]);
  });
});

describe("a variant's name", () => {
  it.each([
    [{ labelZh: " 推特 " }, "zh", "推特"],
    [{}, "zh", "推特老号"],
    [{ members: [member({ titleZh: "" })] }, "zh", "Twitter Aged"],
    [{ labelEn: "Aged X" }, "en", "Aged X"],
    [{}, "en", "Twitter Aged"],
    [{ members: [member({ title: "" })] }, "en", "推特老号"],
    [{ members: [] }, "en", "lv#7"],
  ] as const)("%o in %s reads %s", (over, lang, name) => {
    expect(variantName(variant(over as Partial<LogicalVariant>), lang)).toBe(name);
  });
});

describe("stock and cost lines", () => {
  it("counts a variant whose members are all disabled as sold out, stock or not", () => {
    expect(isSoldOut(variant({ stockDirect: 9, members: [member({ enabled: false })] }))).toBe(true);
    expect(isSoldOut(variant({ stockDirect: 0, stockPool: 0 }))).toBe(true);
    expect(isSoldOut(variant())).toBe(false);
  });
  it("shows a range only when the costs differ", () => {
    expect(costRange({ minCost: 1.5, maxCost: 1.8 })).toBe("$1.50 ~ $1.80");
    expect(costRange({ minCost: 2, maxCost: 2 })).toBe("$2.00");
  });
  it("pages and badges", () => {
    expect([pageCount(0, 20), pageCount(20, 20), pageCount(21, 20)]).toEqual([1, 1, 2]);
    expect([memberBadge(0, "主 P1"), memberBadge(2, "主 P1")]).toEqual(["主 P1", "P3"]);
  });
});

describe("the edit form", () => {
  it("truncates the order and sends a manual cost only in manual mode", () => {
    const v = variant();
    const form = { ...variantForm(v), sortOrder: "3.9", manualCost: "-2" };
    expect(variantSave(v, form, "manual", true)).toMatchObject({ sortOrder: 3, manualCost: 0 });
    expect(variantSave(v, form, "max", true)).not.toHaveProperty("manualCost");
    expect(variantSave(v, { ...form, sortOrder: "x", manualCost: " " }, "manual", false)).toEqual({
      id: 7,
      enabled: false,
      sortOrder: 0,
      labelZh: "",
      labelEn: "",
      descZh: "",
      descEn: "",
    });
  });
});

describe("merge suggestions", () => {
  it("applies only groups of confidence 0.8 and above", () => {
    const suggestions = readSuggestions({
      groups: [
        { groupingKey: "a", confidence: 0.79, members: [{ supplierCode: "x", externalId: 1, cost: 1 }] },
        { groupingKey: "b", confidence: 0.8, members: [{ supplierCode: "y", externalId: 2, cost: 2 }] },
      ],
    });
    expect(highConfidenceGroups(suggestions)).toEqual([{ groupingKey: "b", externalIds: [2] }]);
    expect(readSuggestions(null)).toEqual([]);
  });
});

describe("the extraction loop", () => {
  const reply = (ok: number, remaining: number, processed = 40) => ({
    ok: true,
    status: 200,
    body: { ok, remaining, processed },
  });

  it("runs until nothing remains and reports the running total", async () => {
    const replies = [reply(40, 50), reply(38, 10), reply(10, 0)];
    const progress: [number, number][] = [];
    const done = await runExtraction({
      post: async () => replies.shift()!,
      stopped: () => false,
      onProgress: (d, r) => progress.push([d, r]),
      fallback: "failed",
    });
    expect(done).toBe(88);
    expect(progress).toEqual([
      [40, 50],
      [78, 10],
      [88, 0],
    ]);
  });

  it("sends no fourth request once stopped after the third batch", async () => {
    let calls = 0;
    let stop = false;
    await runExtraction({
      post: async () => {
        calls++;
        if (calls === 3) stop = true;
        return reply(40, 100);
      },
      stopped: () => stop,
      onProgress: () => {},
      fallback: "failed",
    });
    expect(calls).toBe(3);
  });

  it("throws the reply's error, else the fallback", async () => {
    const failing = (body: Record<string, unknown> | null) =>
      runExtraction({
        post: async () => ({ ok: false, status: 502, body }),
        stopped: () => false,
        onProgress: () => {},
        fallback: "操作失败",
      });
    await expect(failing({ error: "AI down" })).rejects.toThrow("AI down");
    await expect(failing(null)).rejects.toThrow("操作失败");
  });
});

describe("a stock refresh", () => {
  it("treats a degraded reply as a failure", () => {
    expect(
      stockRefreshOutcome({ ok: true, status: 200, body: { degraded: true, error: "slow" } }, "x"),
    ).toEqual({
      error: "slow",
    });
    expect(stockRefreshOutcome({ ok: false, status: 500, body: null }, "x")).toEqual({ error: "x" });
    expect(stockRefreshOutcome({ ok: true, status: 200, body: {} }, "x")).toEqual({ stock: 0 });
    expect(stockRefreshOutcome({ ok: true, status: 200, body: { stock: 12 } }, "x")).toEqual({ stock: 12 });
  });
});

describe("moving a variant", () => {
  it("moves a merged variant whole and a single one as its item", () => {
    const variant = { lvId: 4, memberCount: 3, primaryExternalId: 21 };
    expect(moveRequest(variant, 9)).toEqual({
      procedure: "moveLogicalVariantToSubcategory",
      input: { lvId: 4, targetSubcategoryId: 9 },
    });
    expect(moveRequest({ ...variant, memberCount: 1 }, 9)).toEqual({
      procedure: "moveVariantToSubcategory",
      input: { externalId: 21, targetSubcategoryId: 9 },
    });
  });
});
