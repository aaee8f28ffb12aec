// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  canAddBinding,
  canReorder,
  firstFormProblem,
  formatKeywords,
  groupBindings,
  guessPlatform,
  listInput,
  parseSegments,
  previewPrice,
  priceText,
  ratioToSave,
  translateAll,
  type ProductForm,
} from "./products-model";

describe("price preview", () => {
  it.each([
    [0.4, 2, 3, 1.8, 2.2],
    [0.5, 2, 3, 1, 1.5],
    [1.8, 2, 3, 3.6, 5.4],
    [0, 2, 3, 1, 1],
  ])("cost %s × %s / %s → %s / %s", (cost, markup, origin, sell, struck) => {
    expect(previewPrice(cost, 99, markup, origin)).toEqual({ sell, origin: struck });
  });

  it("without a cost uses the service's price", () => {
    expect(previewPrice(null, 2.5, 2, 3)).toEqual({ sell: 2.5, origin: 7.5 });
  });

  it("shows yuan in zh and dollars otherwise", () => {
    expect(priceText(1.8, "zh", 7.2)).toBe("¥12.96");
    expect(priceText(1.8, "en", 7.2)).toBe("$1.80");
  });
});

describe("platform guess", () => {
  it.each([
    ["Outlook 老号", "other-emails"],
    ["VK 账号", "vk"],
    ["Instagram 电报 combo", "instagram"],
    ["原神账号", "games"],
    ["ChatGPT Plus", "other-accounts"],
    ["随便什么", null],
  ])("%s → %s", (title, platform) => {
    expect(guessPlatform(title)).toBe(platform);
  });
});

describe("ratios and filters", () => {
  it("saves only valid, changed ratios", () => {
    expect(ratioToSave("sell", "0", 2)).toBeNull();
    expect(ratioToSave("sell", "2", 2)).toBeNull();
    expect(ratioToSave("sell", "2.5", 2)).toBe(2.5);
    expect(ratioToSave("origin", "0.9", 3)).toBeNull();
    expect(ratioToSave("origin", "1", 3)).toBe(1);
    expect(ratioToSave("origin", "abc", 3)).toBeNull();
  });

  it("offers manual order only on the unfiltered list", () => {
    const all = { source: "all", category: "", supplier: "", search: "" } as const;
    expect(canReorder(all)).toBe(true);
    expect(canReorder({ ...all, category: "telegram" })).toBe(false);
    expect(canReorder({ ...all, search: "x" })).toBe(false);
    expect(canReorder({ ...all, source: "domestic" })).toBe(false);
  });

  it("sends only set filters", () => {
    expect(listInput({ source: "accs", category: "", supplier: "none", search: "  ig " })).toEqual({
      source: "accs",
      supplierId: "none",
      search: "ig",
      limit: 30,
    });
  });

  it("needs a subcategory for umbrella platforms", () => {
    expect(canAddBinding({ supplierId: "1", platform: "telegram", subcategory: "" })).toBe(true);
    expect(canAddBinding({ supplierId: "1", platform: "games", subcategory: "" })).toBe(false);
    expect(canAddBinding({ supplierId: "", platform: "telegram", subcategory: "" })).toBe(false);
  });

  it("groups bindings by category and subcategory in first-seen order", () => {
    const groups = groupBindings([
      { id: 1, category: "a", subcategory: "x" },
      { id: 2, category: "b", subcategory: null },
      { id: 3, category: "a", subcategory: "x" },
    ]);
    expect(groups.map((g) => g.items.map((b) => b.id))).toEqual([[1, 3], [2]]);
  });
});

describe("base product form", () => {
  const good: ProductForm = {
    title: "Telegram 老号",
    titleEn: "",
    price: "9.9",
    originPrice: "19.9",
    image: "/a.png",
    payType: "自动发货",
    stock: "3",
    keywords: "[]",
    content: "好号",
  };

  it("checks in order and stops at the first problem", () => {
    expect(firstFormProblem(good, false, null)).toBeNull();
    expect(firstFormProblem(good, true, null)).toBe("toastNeedSelect");
    expect(firstFormProblem({ ...good, title: " ", price: "0" }, false, null)).toBe("validateTitle");
    expect(firstFormProblem({ ...good, price: "0", image: "" }, false, null)).toBe("validatePrice");
    expect(firstFormProblem({ ...good, originPrice: "-1" }, false, null)).toBe("validateOriginPrice");
    expect(firstFormProblem({ ...good, image: " " }, false, null)).toBe("validateImage");
    expect(firstFormProblem({ ...good, content: "" }, false, null)).toBe("validateContent");
    expect(firstFormProblem({ ...good, keywords: "[a" }, false, null)).toBe("validateKeywordsJson");
  });

  it("formats keywords with two spaces", () => {
    expect(formatKeywords('["a","b"]')).toBe('[\n  "a",\n  "b"\n]');
    expect(formatKeywords("nope")).toBeNull();
  });
});

describe("segments", () => {
  it("never leaves the editor empty", () => {
    expect(parseSegments("[]")).toHaveLength(1);
    expect(parseSegments("not json", "旧描述")[0]?.zh).toBe("旧描述");
    expect(parseSegments('[{"id":"a","zh":"一","en":"One"}]')).toEqual([{ id: "a", zh: "一", en: "One" }]);
  });

  it("translates only what changed unless forced, and reports progress", async () => {
    const segments = [
      { id: "a", zh: "一", en: "One" },
      { id: "b", zh: "二", en: "" },
      { id: "c", zh: "  ", en: "stale" },
    ];
    const remembered = new Map([["a", "一"]]);
    const progress: string[] = [];
    const asked: string[] = [];
    const result = await translateAll(
      segments,
      remembered,
      async (zh) => {
        asked.push(zh);
        return `[EN] ${zh}`;
      },
      { onProgress: (done, total) => progress.push(`${done}/${total}`) },
    );
    expect(asked).toEqual(["二"]);
    expect(result.translated).toBe(1);
    expect(result.segments.map((s) => s.en)).toEqual(["One", "[EN] 二", ""]);
    expect(result.en).toBe("One\n\n[EN] 二");
    expect(progress).toEqual(["0/2", "1/2", "2/2"]);

    const forced = await translateAll(segments, remembered, async (zh) => `F ${zh}`, { force: true });
    expect(forced.translated).toBe(2);
  });
});
