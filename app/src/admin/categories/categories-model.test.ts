import { describe, expect, it } from "vitest";
import type { ConsoleSubcategory } from "../core/procedures";
import {
  deletePlanGroup,
  directOpsToSend,
  DIRECT_OPS_DEFAULTS,
  inOrder,
  isBuyAccsReference,
  isValidCode,
  overridePreview,
  planToSend,
  promotedCode,
  subcategorySave,
  type PlanGroup,
} from "./categories-model";

const sub: ConsoleSubcategory = {
  id: 5,
  category_id: 2,
  code: "Aged 2019",
  label_zh: "老号",
  label_en: "Aged",
  label_ja: "",
  label_ko: "",
  icon: null,
  sort_order: 3,
  enabled: true,
  auto_restock: true,
  restock_threshold: 4,
  restock_qty: 10,
  sourcing_mode: "weird",
  content_override: "",
  supplier_links: [],
};

const group = (code: string, ids: number[]): PlanGroup => ({
  code,
  labelZh: "",
  labelEn: `${code} en`,
  externalIds: ids,
  count: ids.length,
  sampleTitles: [],
});

describe("codes and links", () => {
  it("slugs a promoted code from the code, else the English name", () => {
    expect(promotedCode(sub)).toBe("aged-2019");
    expect(promotedCode({ code: "老号", label_en: " Old / Farmed " })).toBe("old-farmed");
    expect(isValidCode(" tg_old-1 ")).toBe(true);
    expect(isValidCode("tg old")).toBe(false);
    expect(isValidCode("")).toBe(false);
  });

  it.each([
    ["70", true],
    ["19:1", true],
    ["", true],
    ["19:1:2", false],
    ["abc", false],
    ["19:", false],
  ])("a BuyAccs reference %j is accepted: %s", (value, ok) => {
    expect(isBuyAccsReference(value)).toBe(ok);
  });
});

describe("what a subcategory save sends", () => {
  it("keeps restock numbers at 0 or more and order numbers at 1 or more", () => {
    const saved = subcategorySave(sub, {
      labelZh: "老号",
      labelEn: "Aged",
      labelJa: "",
      labelKo: "",
      icon: "  ",
      enabled: true,
      autoRestock: true,
      restockThreshold: "-3",
      restockQty: "7.9",
      minOrder: "0",
      step: "x",
    });
    expect(saved.upsert).toMatchObject({
      restockThreshold: 0,
      restockQty: 7,
      icon: null,
      sourcingMode: "pool",
    });
    expect(saved.minOrder).toEqual({ min: 1, step: 1 });
  });
});

describe("planned groups", () => {
  it("hands a deleted group's items to the first group that remains", () => {
    const groups = [group("a", [1]), group("b", [2, 3]), group("c", [4, 5, 6])];
    const [first, second] = deletePlanGroup(groups, 2);
    expect(first).toMatchObject({ code: "a", externalIds: [1, 4, 5, 6], count: 4 });
    expect(second).toMatchObject({ code: "b", externalIds: [2, 3], count: 2 });
    expect(deletePlanGroup(groups, 0)[0]).toMatchObject({ code: "b", externalIds: [2, 3, 1], count: 3 });
  });

  it("sends a plan only with two groups or more, blank names as the code", () => {
    expect(planToSend([group("a", [1])])).toBeUndefined();
    expect(planToSend([group("a", [1]), group("b", [2])])?.groups[0]).toEqual({
      code: "a",
      labelZh: "a",
      labelEn: "a en",
      externalIds: [1],
    });
  });
});

describe("direct mode numbers", () => {
  it.each([
    [{ alertCooldownMs: "86400001" }, false],
    [{ alertCooldownMs: "86400000" }, true],
    [{ lowBalanceThresholdUsd: "-1" }, false],
    [{ lowBalanceThresholdUsd: "100001" }, false],
    [{ selectBlockGraceMs: "" }, false],
    [{ selectBlockGraceMs: "abc" }, false],
    [{ selectBlockGraceMs: "1500.6" }, true],
  ])("%j is sent: %s", (change, ok) => {
    expect(directOpsToSend({ ...DIRECT_OPS_DEFAULTS, ...change }) !== null).toBe(ok);
  });

  it("rounds the windows to whole milliseconds", () => {
    expect(
      directOpsToSend({ ...DIRECT_OPS_DEFAULTS, selectBlockGraceMs: "1500.6" })?.selectBlockGraceMs,
    ).toBe(1501);
  });
});

describe("lists and previews", () => {
  it("puts the optimistic order first and keeps rows it does not name", () => {
    const rows = [{ id: 1 }, { id: 2 }, { id: 3 }];
    expect(inOrder(rows, [3, 1]).map((r) => r.id)).toEqual([3, 1, 2]);
    expect(inOrder(rows, null).map((r) => r.id)).toEqual([1, 2, 3]);
  });

  it("previews the other language's overrides on one line, at most 120 characters", () => {
    const overrides = JSON.stringify({
      a: { zh: "中文\n第二行", en: "First\nline" },
      b: { zh: "二", en: "x".repeat(200) },
    });
    expect(overridePreview(overrides, "en")).toBe("中文 第二行  二");
    expect(overridePreview(overrides, "zh")).toHaveLength(120);
    expect(overridePreview("{not json", "zh")).toBe("");
  });
});
