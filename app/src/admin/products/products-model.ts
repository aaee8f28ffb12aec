// The products panel's rules, apart from any screen: prices from supplier
// cost, the platform a title suggests, the form's checks in their order,
// keywords, description segments and the unified list's filters.
import type { ConsoleLanguage } from "../texts";

export const PRODUCT_TABS = {
  panel: "products",
  allowed: ["all", "add", "search"],
  defaultTab: "all",
} as const;
export const UMBRELLA_PLATFORMS: readonly string[] = ["games", "other-accounts", "other-emails"];
export const DEFAULT_RATE = 6.7;
export const PAGE_SIZE = 30;

const cents = (x: number) => Math.round(x * 100) / 100;

/**
 * The selling and struck-through price a subcategory shows: with a known
 * cost, cost × ratio plus one dollar on both when the selling price is below
 * one; without one, the service's selling price and that × the origin ratio.
 */
export function previewPrice(
  cost: number | null | undefined,
  sellPrice: number,
  markupRatio: number,
  originRatio: number,
): { sell: number; origin: number } {
  if (cost === null || cost === undefined)
    return { sell: cents(sellPrice), origin: cents(sellPrice * originRatio) };
  const raw = cost * markupRatio;
  const addition = raw < 1 ? 1 : 0;
  return { sell: cents(raw + addition), origin: cents(cost * originRatio + addition) };
}

/** "¥" + yuan in the zh console, else "$" + dollars; two decimals. */
export function priceText(usd: number, lang: ConsoleLanguage, rate: number): string {
  return lang === "zh" ? `¥${(usd * rate).toFixed(2)}` : `$${usd.toFixed(2)}`;
}

/** The first page's rate, else the default. */
export function rateOf(page: { rate?: number | null } | undefined): number {
  const rate = page?.rate;
  return typeof rate === "number" && rate > 0 ? rate : DEFAULT_RATE;
}

const PLATFORM_FRAGMENTS: ReadonlyArray<readonly [platform: string, fragments: readonly string[]]> = [
  ["instagram", ["instagram"]],
  ["telegram", ["telegram", "电报"]],
  ["twitter", ["twitter", "推特"]],
  ["tiktok", ["tiktok", "抖音"]],
  ["facebook", ["facebook", "脸书"]],
  ["linkedin", ["linkedin", "领英"]],
  ["reddit", ["reddit"]],
  ["gmail", ["gmail"]],
  ["odnoklassniki", ["odnoklassniki", "ok.ru"]],
  ["vk", ["vk"]],
  ["discord", ["discord"]],
  ["youtube", ["youtube"]],
  ["games", ["steam", "roblox", "playstation", "genshin", "原神", "pubg", "游戏"]],
  [
    "other-emails",
    ["outlook", "hotmail", "yahoo", "雅虎", "protonmail", "yandex", "rambler", "mail.ru", "mail.com", "邮箱"],
  ],
  ["other-accounts", ["snapchat", "twitch", "pinterest", "quora", "yelp", "chatgpt", "openai"]],
];

/** The platform a product title names; the first fragment found in this order decides. */
export function guessPlatform(title: string): string | null {
  const text = title.toLowerCase();
  for (const [platform, fragments] of PLATFORM_FRAGMENTS)
    if (fragments.some((fragment) => text.includes(fragment))) return platform;
  return null;
}

/** Ratios are saved on leaving the field only when valid and changed. */
export function ratioToSave(kind: "sell" | "origin", text: string, stored: number | null | undefined) {
  const value = Number.parseFloat(text);
  if (!Number.isFinite(value)) return null;
  if (kind === "sell" ? value <= 0 : value < 1) return null;
  return value === stored ? null : value;
}

export interface UnifiedFilters {
  source: "all" | "domestic" | "accs";
  category: string;
  supplier: string; // "" any, "none", or an id
  search: string;
}

/** Manual order is only offered on the whole, unfiltered list. */
export function canReorder(filters: UnifiedFilters): boolean {
  return filters.source === "all" && !filters.category && !filters.supplier && !filters.search.trim();
}

/** The list procedure's input for the filters (without the page cursor). */
export function listInput(filters: UnifiedFilters): {
  source: UnifiedFilters["source"];
  category?: string;
  supplierId?: number | "none";
  search?: string;
  limit: number;
} {
  return {
    source: filters.source,
    ...(filters.category && { category: filters.category }),
    ...(filters.supplier && {
      supplierId: filters.supplier === "none" ? ("none" as const) : Number(filters.supplier),
    }),
    ...(filters.search.trim() && { search: filters.search.trim() }),
    limit: PAGE_SIZE,
  };
}

/** The numeric id of a base product's "d-" list id. */
export function domesticNumber(id: string): number | null {
  const match = /^d-(\d+)$/.exec(id);
  return match ? Number(match[1]) : null;
}

// ------------------------------------------------------------- bindings --

export interface BindingLike {
  category: string;
  categoryLabelZh?: string | null;
  categoryLabelEn?: string | null;
  subcategory?: string | null;
  subcategoryLabelZh?: string | null;
  subcategoryLabelEn?: string | null;
}

/** Bindings grouped by category and subcategory, in order of first appearance. */
export function groupBindings<T extends BindingLike>(bindings: readonly T[]): { key: string; items: T[] }[] {
  const groups: { key: string; items: T[] }[] = [];
  for (const binding of bindings) {
    const key = `${binding.category}\u0000${binding.subcategory ?? ""}`;
    const group = groups.find((g) => g.key === key);
    if (group) group.items.push(binding);
    else groups.push({ key, items: [binding] });
  }
  return groups;
}

/** Whether a new binding may be added with what is chosen. */
export function canAddBinding(choice: {
  supplierId: string;
  platform: string;
  subcategory: string;
}): boolean {
  if (!choice.supplierId || !choice.platform) return false;
  return !UMBRELLA_PLATFORMS.includes(choice.platform) || Boolean(choice.subcategory);
}

// ---------------------------------------------------------------- form --

export interface ProductForm {
  title: string;
  titleEn: string;
  price: string;
  originPrice: string;
  image: string;
  payType: string;
  stock: string;
  keywords: string;
  content: string;
}

/** The first failed check, as its text key, in the order staff meet them. */
export function firstFormProblem(
  form: ProductForm,
  editing: boolean,
  chosenId: number | null,
): string | null {
  if (editing && chosenId === null) return "toastNeedSelect";
  if (!form.title.trim()) return "validateTitle";
  if (!(Number.parseFloat(form.price) > 0)) return "validatePrice";
  if (!(Number.parseFloat(form.originPrice) > 0)) return "validateOriginPrice";
  if (!form.image.trim()) return "validateImage";
  if (!form.content.trim()) return "validateContent";
  try {
    JSON.parse(form.keywords);
  } catch {
    return "validateKeywordsJson";
  }
  return null;
}

/** Keywords printed again with two-space indentation; null when they are no JSON. */
export function formatKeywords(text: string): string | null {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return null;
  }
}

/** The stock as typed: a whole number, 0 when it is none. */
export function parseStock(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : 0;
}

// ------------------------------------------------------------ segments --

export interface Segment {
  id: string;
  zh: string;
  en: string;
}

export function newSegmentId(random: () => number = Math.random, now: () => number = Date.now): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `s_${now().toString(36)}_${Math.floor(random() * 1e9).toString(36)}`;
}

/** The stored JSON text as segments; never empty. */
export function parseSegments(text: string | null | undefined, fallbackZh = "", fallbackEn = ""): Segment[] {
  let list: unknown = null;
  try {
    list = text ? JSON.parse(text) : null;
  } catch {
    list = null;
  }
  const segments = Array.isArray(list)
    ? list.flatMap((s: unknown) => {
        if (typeof s !== "object" || s === null) return [];
        const { id, zh, en } = s as Record<string, unknown>;
        return typeof id === "string" && id
          ? [{ id, zh: typeof zh === "string" ? zh : "", en: typeof en === "string" ? en : "" }]
          : [];
      })
    : [];
  if (segments.length) return segments;
  return [{ id: newSegmentId(), zh: fallbackZh, en: fallbackEn }];
}

/** The description texts: the non-blank segment texts joined by a blank line. */
export function segmentTexts(segments: readonly Segment[]): { zh: string; en: string } {
  const join = (key: "zh" | "en") =>
    segments
      .map((s) => s[key].trim())
      .filter(Boolean)
      .join("\n\n");
  return { zh: join("zh"), en: join("en") };
}

export interface TranslateAllResult {
  segments: Segment[];
  json: string;
  zh: string;
  en: string;
  translated: number;
}

/**
 * Brings the English of every segment up to date, one at a time: a blank zh
 * empties en; unless forced, a segment whose zh is the one last translated
 * and whose en is there is skipped (still counted for progress).
 */
export async function translateAll(
  segments: readonly Segment[],
  remembered: Map<string, string>,
  translateOne: (zh: string) => Promise<string>,
  { force = false, onProgress }: { force?: boolean; onProgress?: (done: number, total: number) => void } = {},
): Promise<TranslateAllResult> {
  const next = segments.map((s) => ({ ...s }));
  const total = next.filter((s) => s.zh.trim()).length;
  let done = 0;
  let translated = 0;
  onProgress?.(done, total);
  for (const segment of next) {
    if (!segment.zh.trim()) {
      segment.en = "";
      continue;
    }
    if (!force && remembered.get(segment.id) === segment.zh && segment.en.trim()) {
      onProgress?.(++done, total);
      continue;
    }
    segment.en = await translateOne(segment.zh);
    remembered.set(segment.id, segment.zh);
    translated += 1;
    onProgress?.(++done, total);
  }
  const texts = segmentTexts(next);
  return { segments: next, json: JSON.stringify(next), zh: texts.zh, en: texts.en, translated };
}
