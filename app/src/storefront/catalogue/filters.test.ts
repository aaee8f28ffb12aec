import { describe, expect, it } from "vitest";
import type { PlatformCategory, PlatformSubcategories } from "../../core/rpc";
import {
  NO_FILTER,
  filterItems,
  platformOptions,
  samePlatformChoice,
  sortItems,
  supplierTag,
  toggleChoice,
  type CatalogueFilter,
} from "./filters";
import { item } from "./fixtures";

const items = [
  item({
    id: "b2",
    title: "Telegram 老号",
    titleEn: "Telegram aged",
    category: "telegram",
    subcategory: "aged",
  }),
  item({ id: "a1", title: "电报新号", category: "telegram", subcategory: "fresh", totalStock: 0 }),
  item({ id: "c3", title: "Gmail 邮箱", titleEn: "Gmail inbox", category: "gmail", totalStock: 5 }),
  item({ id: "10", title: "爱奇艺会员兑换码", titleEn: "iQIYI membership" }),
];

const ids = (filter: Partial<CatalogueFilter>) =>
  filterItems(items, { ...NO_FILTER, ...filter }).map((i) => i.id);

describe("filterItems", () => {
  it.each<[string, Partial<CatalogueFilter>, string[]]>([
    ["no filter keeps everything", {}, ["b2", "a1", "c3", "10"]],
    ["platform", { platform: { platform: "telegram" } }, ["b2", "a1"]],
    ["subcategory by the item's own", { platform: { platform: "telegram", subcategory: "fresh" } }, ["a1"]],
    ["in stock", { stock: "inStock" }, ["b2", "c3", "10"]],
    ["sold out", { stock: "soldOut" }, ["a1"]],
    ["search is trimmed and case-blind", { query: "  GMAIL " }, ["c3"]],
    ["search reads the English title", { query: "iqiyi" }, ["10"]],
    // The platform code is not searched: "电报新号" is a telegram item without the word in its titles.
    ["search looks at titles only", { query: "telegram" }, ["b2"]],
    ["filters combine", { platform: { platform: "telegram" }, stock: "inStock", query: "老号" }, ["b2"]],
  ])("%s", (_, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });
});

describe("sortItems", () => {
  it("puts sold-out items after every in-stock item, each group by id as text", () => {
    const sorted = sortItems([
      item({ id: "9", totalStock: 0 }),
      item({ id: "10" }),
      item({ id: "2" }),
      item({ id: "1", totalStock: -1 }),
    ]);
    expect(sorted.map((i) => i.id)).toEqual(["10", "2", "1", "9"]);
  });
});

describe("choices", () => {
  it("clears a choice chosen again", () => {
    let stock = toggleChoice(null, "inStock" as const);
    expect(stock).toBe("inStock");
    stock = toggleChoice(stock, "inStock");
    expect(stock).toBeNull();
    expect(toggleChoice<string>("inStock", "soldOut")).toBe("soldOut");
  });

  it("tells a platform from one of its subcategories", () => {
    const whole = { platform: "games" };
    const steam = { platform: "games", subcategory: "Steam" };
    expect(toggleChoice(whole, { platform: "games" }, samePlatformChoice)).toBeNull();
    expect(toggleChoice(whole, steam, samePlatformChoice)).toEqual(steam);
    expect(toggleChoice(steam, { platform: "games" }, samePlatformChoice)).toEqual(whole);
  });
});

describe("platformOptions", () => {
  const categories: PlatformCategory[] = [
    { code: "telegram", labelZh: "电报", labelEn: "Telegram" },
    { code: "games", labelZh: "游戏账号", labelEn: "Games", labelJa: "ゲーム" },
  ];
  const lists: PlatformSubcategories[] = [
    {
      platform: "games",
      subcategories: [
        { subcategory: "Steam", labelZh: "Steam 账号", labelEn: "Steam" },
        { subcategory: "Discord", labelEn: "Discord" },
        { subcategory: "Other" },
      ],
    },
  ];
  const catalogue = [
    item({ id: "1", category: "telegram" }),
    item({ id: "2", category: "games" }),
    item({ id: "3", category: "vk" }),
    item({ id: "4", category: "telegram" }),
    item({ id: "5", category: "" }),
    item({ id: "6" }),
  ];

  it("lists each platform once, in descending label order, unknown codes by their code", () => {
    const options = platformOptions(catalogue, "en", categories, lists);
    expect(options.map((option) => option.label)).toEqual(["vk", "Telegram", "Games"]);
    expect(options.find((option) => option.code === "games")?.subcategories).toEqual([
      { name: "Discord", label: "Discord" },
      { name: "Other", label: "Other" },
      { name: "Steam", label: "Steam" },
    ]);
  });

  it("labels in ja with labelEn when there is no labelJa", () => {
    const options = platformOptions(catalogue, "ja", categories, lists);
    expect(options.map((option) => option.label)).toEqual(["ゲーム", "vk", "Telegram"]);
  });

  it("keeps codes as labels when the label lists failed", () => {
    const options = platformOptions(catalogue, "zh", undefined, undefined);
    expect(options.map((option) => [option.label, option.subcategories.length])).toEqual([
      ["vk", 0],
      ["telegram", 0],
      ["games", 0],
    ]);
  });
});

describe("supplierTag", () => {
  const categories: PlatformCategory[] = [
    { code: "games", labelZh: "游戏账号", labelEn: "Games", labelJa: "ゲーム" },
  ];
  const lists: PlatformSubcategories[] = [
    {
      platform: "other-accounts",
      subcategories: [{ subcategory: "AI accounts", labelZh: "AI 账号", labelEn: "AI accounts" }],
    },
  ];

  it.each([
    ["zh", { category: "other-accounts", subcategory: "AI accounts" }, "其他账号 · AI 账号"],
    ["ja", { category: "other-accounts", subcategory: "AI accounts" }, "Other Accounts · AI accounts"],
    ["ja", { category: "games", subcategory: "Steam" }, "ゲーム · Steam"],
    ["zh", { category: "instagram" }, "Instagram"],
    ["zh", { category: "no-such-platform" }, "no-such-platform"],
    ["en", { payType: "Auto" }, "Auto"],
    ["en", {}, ""],
  ] as const)("in %s %j reads %s", (locale, fields, tag) => {
    expect(supplierTag(fields, locale, categories, lists)).toBe(tag);
  });
});
