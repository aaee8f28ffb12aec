// The category panel's rules, apart from any screen: codes, links, the
// numbers a save sends, planned groups, content overrides and translation.
import type { ConsoleCategory, ConsoleSubcategory, ConsoleSupplier, SupplierLink } from "../core/procedures";
import type { ConsoleLanguage } from "../texts";

/** Lower case; every run of other than a-z and 0-9 becomes "-", none at the ends. */
export function slug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export function isValidCode(code: string): boolean {
  return /^[A-Za-z0-9_-]+$/.test(code.trim());
}

/** The code a promoted subcategory starts with. */
export function promotedCode(sub: Pick<ConsoleSubcategory, "code" | "label_en">): string {
  return slug(sub.code) || slug(sub.label_en);
}

/** A BuyAccs category reference: blank, "70" or "19:1". */
export function isBuyAccsReference(value: string): boolean {
  const text = value.trim();
  return text === "" || /^\d+(:\d+)?$/.test(text);
}

export function categoryName(
  category: { label_zh: string; label_en: string; code: string },
  lang: ConsoleLanguage,
) {
  return (lang === "zh" ? category.label_zh : category.label_en) || category.code;
}

/** Rows in the optimistic order when there is one, the rest after them. */
export function inOrder<T extends { id: number }>(stored: readonly T[], order: readonly number[] | null) {
  if (!order) return [...stored];
  const byId = new Map(stored.map((c) => [c.id, c]));
  const first = order.flatMap((id) => byId.get(id) ?? []);
  return [...first, ...stored.filter((c) => !order.includes(c.id))];
}

export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  next.splice(to, 0, ...next.splice(from, 1));
  return next;
}

/** A whole number, or the fallback when the text is not a number. */
function whole(text: string, fallback: number) {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? Math.trunc(value) : fallback;
}

export interface SubcategoryForm {
  labelZh: string;
  labelEn: string;
  labelJa: string;
  labelKo: string;
  icon: string;
  enabled: boolean;
  autoRestock: boolean;
  restockThreshold: string;
  restockQty: string;
  minOrder: string;
  step: string;
}

/** What a subcategory save sends: restock numbers at least 0, order numbers at least 1. */
export function subcategorySave(sub: ConsoleSubcategory, form: SubcategoryForm) {
  return {
    upsert: {
      id: sub.id,
      categoryId: sub.category_id,
      code: sub.code,
      labelZh: form.labelZh,
      labelEn: form.labelEn,
      labelJa: form.labelJa,
      labelKo: form.labelKo,
      icon: form.icon.trim() ? form.icon.trim() : null,
      sortOrder: sub.sort_order,
      enabled: form.enabled,
      autoRestock: form.autoRestock,
      restockThreshold: Math.max(0, whole(form.restockThreshold, 0)),
      restockQty: Math.max(0, whole(form.restockQty, 0)),
      sourcingMode: sub.sourcing_mode === "direct" ? "direct" : "pool",
    },
    minOrder: { min: Math.max(1, whole(form.minOrder, 1)), step: Math.max(1, whole(form.step, 1)) },
  } as const;
}

/** The stored subcategory, as upsertSubcategory takes it, with changes. */
export function subcategoryUpsert(
  sub: ConsoleSubcategory,
  changes: { enabled?: boolean; sourcingMode?: string },
) {
  return {
    id: sub.id,
    categoryId: sub.category_id,
    code: sub.code,
    labelZh: sub.label_zh,
    labelEn: sub.label_en,
    labelJa: sub.label_ja,
    labelKo: sub.label_ko,
    icon: sub.icon,
    sortOrder: sub.sort_order,
    enabled: changes.enabled ?? sub.enabled,
    autoRestock: sub.auto_restock,
    restockThreshold: sub.restock_threshold,
    restockQty: sub.restock_qty,
    sourcingMode: changes.sourcingMode ?? (sub.sourcing_mode === "direct" ? "direct" : "pool"),
  };
}

export interface PlanGroup {
  code: string;
  labelZh: string;
  labelEn: string;
  externalIds: number[];
  count: number;
  sampleTitles: string[];
}

/** Deleting a group hands its items to the first group that remains. */
export function deletePlanGroup(groups: readonly PlanGroup[], index: number): PlanGroup[] {
  const removed = groups[index];
  const [first, ...others] = groups.filter((_, i) => i !== index);
  if (!removed || !first) return [...groups];
  return [
    {
      ...first,
      externalIds: [...first.externalIds, ...removed.externalIds],
      count: first.count + removed.count,
    },
    ...others,
  ];
}

/** The plan sent with a promotion: only with two groups or more; blank names fall back to the code. */
export function planToSend(groups: readonly PlanGroup[]) {
  if (groups.length < 2) return undefined;
  return {
    mode: "groups" as const,
    groups: groups.map((g) => ({
      code: g.code,
      labelZh: g.labelZh.trim() || g.code,
      labelEn: g.labelEn.trim() || g.code,
      externalIds: g.externalIds,
    })),
  };
}

export interface SegmentOverride {
  zh: string;
  en: string;
  ja?: string;
  ko?: string;
}
export type OverrideMap = Record<string, SegmentOverride>;

/** Unreadable or non-object JSON reads as no overrides. */
export function parseOverrides(text: string | null | undefined): OverrideMap {
  try {
    const value: unknown = JSON.parse(text ?? "");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as OverrideMap) : {};
  } catch {
    return {};
  }
}

export function hasOverride(text: string | null | undefined) {
  return Object.keys(parseOverrides(text)).length > 0;
}

/** At most 120 characters of the other language's override texts, on one line. */
export function overridePreview(text: string | null | undefined, lang: ConsoleLanguage): string {
  const shown = Object.values(parseOverrides(text))
    .map((s) => (lang === "zh" ? s.en : s.zh) ?? "")
    .map((s) => s.replace(/\s*\n\s*/g, " ").trim())
    .filter(Boolean)
    .join("  ");
  return shown.length > 120 ? shown.slice(0, 120) : shown;
}

export function linkSummary(links: readonly SupplierLink[], suppliers: readonly ConsoleSupplier[]): string {
  return links
    .map((link) => {
      const supplier = suppliers.find((s) => s.id === link.supplier_id);
      return `${supplier ? supplier.name : `#${link.supplier_id}`}:${link.external_cat_id || "—"}`;
    })
    .join(", ");
}

export function droppedLinkList(links: readonly { supplierId: number; externalCatId: string | null }[]) {
  return links.map((l) => `#${l.supplierId}:${l.externalCatId || "—"}`).join(", ");
}

export function linkCount(category: ConsoleCategory) {
  return category.subcategories.reduce((sum, sub) => sum + sub.supplier_links.length, 0);
}

/** The umbrella categories gather many platforms: no one override fits them all. */
export const UMBRELLA_CATEGORIES = ["games", "other-accounts", "other-emails"];

export interface DirectOpsForm {
  directModeEnabled: boolean;
  healthCronEnabled: boolean;
  lowBalanceThresholdUsd: string;
  alertCooldownMs: string;
  selectBlockGraceMs: string;
}

export const DIRECT_OPS_DEFAULTS: DirectOpsForm = {
  directModeEnabled: false,
  healthCronEnabled: true,
  lowBalanceThresholdUsd: "20",
  alertCooldownMs: "3600000",
  selectBlockGraceMs: "600000",
};

/** The config to send, or null when a number is out of its range. */
export function directOpsToSend(form: DirectOpsForm) {
  const threshold = Number(form.lowBalanceThresholdUsd);
  const cooldown = Number(form.alertCooldownMs);
  const grace = Number(form.selectBlockGraceMs);
  const inRange = (value: number, max: number) => Number.isFinite(value) && value >= 0 && value <= max;
  if (
    [form.lowBalanceThresholdUsd, form.alertCooldownMs, form.selectBlockGraceMs].some(
      (t) => t.trim() === "",
    ) ||
    !inRange(threshold, 100_000) ||
    !inRange(cooldown, 86_400_000) ||
    !inRange(grace, 86_400_000)
  )
    return null;
  return {
    directModeEnabled: form.directModeEnabled,
    healthCronEnabled: form.healthCronEnabled,
    lowBalanceThresholdUsd: threshold,
    alertCooldownMs: Math.round(cooldown),
    selectBlockGraceMs: Math.round(grace),
  };
}

export function minutes(ms: string) {
  const value = Number(ms);
  return Number.isFinite(value) && ms.trim() !== "" ? Math.round(value / 60_000) : 0;
}

/** A failure's own message, else the action's fallback text. */
export function errorText(error: unknown, fallback: string) {
  return error instanceof Error && error.message ? error.message : fallback;
}
