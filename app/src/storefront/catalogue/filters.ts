import { pickLabel, pickTitle } from "../../core/i18n";
import type { CatalogueItem, PlatformCategory, PlatformSubcategories } from "../../core/rpc";
import { knownPlatform } from "./platforms";

// The home page's platform list, filters and order; all of it runs in the client
// over the one catalogue answer.

export type StockChoice = "inStock" | "soldOut";

export interface PlatformChoice {
  platform: string;
  /** A subcategory name of the platform; absent for the whole platform. */
  subcategory?: string;
}

export interface CatalogueFilter {
  platform: PlatformChoice | null;
  stock: StockChoice | null;
  query: string;
}

export const NO_FILTER: CatalogueFilter = { platform: null, stock: null, query: "" };

export interface SubcategoryOption {
  name: string;
  label: string;
}

export interface PlatformOption {
  code: string;
  label: string;
  subcategories: SubcategoryOption[];
}

export function isInStock(item: Pick<CatalogueItem, "totalStock">): boolean {
  return item.totalStock > 0;
}

interface FourLabels {
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
}

export function labelOf(locale: string, labels: FourLabels): string {
  return pickLabel(locale, {
    zh: labels.labelZh,
    en: labels.labelEn,
    ja: labels.labelJa,
    ko: labels.labelKo,
  });
}

/** A platform's name in the locale; its code when the category list does not know it. */
export function platformLabel(
  locale: string,
  code: string,
  categories: readonly PlatformCategory[] | undefined,
): string {
  const category = categories?.find((entry) => entry.code === code);
  return (category && labelOf(locale, category)) || code;
}

/**
 * A supplier item's tag: its platform and subcategory by their names in the
 * locale (the label lists, else the client's own platform names, else the raw
 * value), or its payment type.
 */
export function supplierTag(
  item: Pick<CatalogueItem, "category" | "subcategory" | "payType">,
  locale: string,
  categories: readonly PlatformCategory[] | undefined,
  subcategoryLists: readonly PlatformSubcategories[] | undefined,
): string {
  const { category, subcategory } = item;
  if (!category) return item.payType || "";
  const listed = categories?.find((entry) => entry.code === category);
  const known = knownPlatform(category);
  const platform =
    (listed && labelOf(locale, listed)) ||
    (known && pickTitle(locale, known.labelZh, known.labelEn)) ||
    category;
  if (!subcategory) return platform;
  const entry = subcategoryLists
    ?.find((list) => list.platform === category)
    ?.subcategories.find((candidate) => candidate.subcategory === subcategory);
  return `${platform} · ${(entry && labelOf(locale, entry)) || subcategory}`;
}

const byLabel = (locale: string) => (a: { label: string }, b: { label: string }) =>
  a.label.localeCompare(b.label, locale);

/**
 * The platforms that items carry, labelled and in descending label order, each
 * with its subcategories in ascending label order.
 */
export function platformOptions(
  items: readonly CatalogueItem[],
  locale: string,
  categories: readonly PlatformCategory[] | undefined,
  subcategoryLists: readonly PlatformSubcategories[] | undefined,
): PlatformOption[] {
  const codes = [...new Set(items.map((item) => item.category).filter((code): code is string => !!code))];
  return codes
    .map((code) => {
      const subcategories = subcategoryLists?.find((entry) => entry.platform === code)?.subcategories ?? [];
      return {
        code,
        label: platformLabel(locale, code, categories),
        subcategories: subcategories
          .map((entry) => ({ name: entry.subcategory, label: labelOf(locale, entry) || entry.subcategory }))
          .sort(byLabel(locale)),
      };
    })
    .sort(byLabel(locale))
    .reverse();
}

/** Choosing what is already chosen clears the choice. */
export function toggleChoice<T>(
  current: T | null,
  next: T,
  same: (a: T, b: T) => boolean = Object.is,
): T | null {
  return current !== null && same(current, next) ? null : next;
}

export function samePlatformChoice(a: PlatformChoice, b: PlatformChoice): boolean {
  return a.platform === b.platform && (a.subcategory ?? null) === (b.subcategory ?? null);
}

/** Platform, then subcategory, then stock, then the search text over the titles. */
export function filterItems(items: readonly CatalogueItem[], filter: CatalogueFilter): CatalogueItem[] {
  const query = filter.query.trim().toLowerCase();
  const { platform, stock } = filter;
  return items.filter((item) => {
    if (platform) {
      if (item.category !== platform.platform) return false;
      // Matched by the item's own subcategory, so that choosing one narrows the list.
      if (platform.subcategory !== undefined && item.subcategory !== platform.subcategory) return false;
    }
    if (stock === "inStock" && !isInStock(item)) return false;
    if (stock === "soldOut" && isInStock(item)) return false;
    if (query) {
      const inTitle = item.title.toLowerCase().includes(query);
      const inTitleEn = (item.titleEn ?? "").toLowerCase().includes(query);
      if (!inTitle && !inTitleEn) return false;
    }
    return true;
  });
}

/** In-stock items first, each group by id compared as text. */
export function sortItems(items: readonly CatalogueItem[]): CatalogueItem[] {
  return [...items].sort((a, b) => {
    const stockOrder = Number(isInStock(b)) - Number(isInStock(a));
    if (stockOrder !== 0) return stockOrder;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
}
