import { pickLabel } from "../../core/i18n";
import type { ProductDetail, ProductType, ProductVariant } from "../../core/rpc";

// Rules of the purchase forms that need no screen: the quantity pattern and
// rule of a type, and what a variant offers.

/** A whole number without sign and without leading zeros. */
export const QUANTITY_PATTERN = /^[1-9]\d*$/;

/** The leading digits of an entry as a number ("12x" is 12); null when there are none. */
export function readWholeNumber(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

export interface QuantityRule {
  min: number;
  step: number;
}

function positiveWhole(value: number | null | undefined): number {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 ? value : 1;
}

export function quantityRuleOf(
  type: Pick<ProductType, "minOrderQty" | "orderStep"> | undefined,
): QuantityRule {
  return { min: positiveWhole(type?.minOrderQty), step: positiveWhole(type?.orderStep) };
}

/** Types sold in batches show per-unit prices, a total and the minimum hint. */
export function isBatchRule(rule: QuantityRule): boolean {
  return rule.min > 1 || rule.step > 1;
}

/** Valid: the pattern, at least the minimum, and a whole number of steps above it. */
export function isValidQuantity(text: string, rule: QuantityRule): boolean {
  if (!QUANTITY_PATTERN.test(text)) return false;
  const quantity = Number(text);
  return quantity >= rule.min && (quantity - rule.min) % rule.step === 0;
}

/** The quantity prices are computed for: never below the minimum, the minimum while the entry is no number. */
export function effectiveQuantity(text: string, rule: QuantityRule): number {
  return Math.max(rule.min, readWholeNumber(text) ?? rule.min);
}

export function unitPriceOf(type: ProductType | undefined, variant: ProductVariant | undefined): number {
  return variant?.sellPrice ?? type?.sellPrice ?? 0;
}

export function maxOrderableOf(variant: ProductVariant): number {
  return variant.maxOrderableQty ?? variant.stock;
}

/** A supplier-sourced variant that shows stock but cannot be bought right now. */
export function isSupplierUnavailable(variant: ProductVariant | undefined): boolean {
  return !!variant && variant.sourcingMode === "direct" && variant.stock > 0 && maxOrderableOf(variant) <= 0;
}

/** The submit button's label: `common.soldOut`, `buy.supplierUnavailable` or `buy.submit`. */
export function submitLabelOf(
  variant: ProductVariant | undefined,
): "soldOut" | "supplierUnavailable" | "submit" {
  if (variant && variant.stock <= 0) return "soldOut";
  if (isSupplierUnavailable(variant)) return "supplierUnavailable";
  return "submit";
}

export const VARIANTS_PER_PAGE = 5;

export function variantPageCount(variantCount: number): number {
  return Math.max(1, Math.ceil(variantCount / VARIANTS_PER_PAGE));
}

/** The page index always stays within the pages. */
export function clampVariantPage(page: number, variantCount: number): number {
  return Math.min(Math.max(0, page), variantPageCount(variantCount) - 1);
}

export function variantsOnPage(variants: readonly ProductVariant[], page: number): ProductVariant[] {
  const start = clampVariantPage(page, variants.length) * VARIANTS_PER_PAGE;
  return variants.slice(start, start + VARIANTS_PER_PAGE);
}

export function variantLabel(locale: string, variant: ProductVariant): string {
  return pickLabel(locale, {
    zh: variant.labelZh,
    en: variant.labelEn,
    ja: variant.labelJa,
    ko: variant.labelKo,
  });
}

export function typeLabel(locale: string, type: ProductType): string {
  return pickLabel(locale, { zh: type.labelZh, en: type.labelEn, ja: type.labelJa, ko: type.labelKo });
}

function isBlank(text: string | null | undefined): boolean {
  return !text || text.trim() === "";
}

/** The chosen type's description, else the product's, else "" (the form shows "no introduction"). */
export function descriptionOf(locale: string, detail: ProductDetail, type: ProductType | undefined): string {
  const typeContent = type
    ? pickLabel(locale, { zh: type.content, en: type.contentEn, ja: type.contentJa, ko: type.contentKo })
    : "";
  if (!isBlank(typeContent)) return typeContent;
  const productContent = pickLabel(locale, {
    zh: detail.descriptionMd,
    en: detail.descriptionMdEn,
    ja: detail.descriptionMdJa,
    ko: detail.descriptionMdKo,
  });
  return isBlank(productContent) ? "" : productContent;
}

/** Account details of a variant: the Chinese text in zh, the English one elsewhere. */
export function accountDetailsOf(locale: string, variant: ProductVariant | undefined): string {
  const text = locale === "zh" ? variant?.descZh : variant?.descEn;
  return isBlank(text) ? "" : text!;
}

/** The legacy product's content: `content` in zh, else `content_en` or `content`. */
export function legacyContentOf(
  locale: string,
  item: { content?: string | null; content_en?: string | null },
): string {
  const text = locale === "zh" ? item.content : item.content_en || item.content;
  return isBlank(text) ? "" : text!;
}
