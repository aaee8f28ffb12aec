// The variants section's logic without a DOM: names, stock and cost lines,
// the pricing cycle, paging, the edit form, merge suggestions and the
// attribute-extraction loop.
import type { LogicalVariant, LvMember, PricingMode, SourcingMode } from "../core/procedures";
import type { ConsoleLanguage } from "../texts";

export const PAGE_SIZE = 20;
export const FOCUS_PAGE_SIZE = 300;
export const HIGH_CONFIDENCE = 0.8;
export const EXTRACT_BATCH = 40;

const PRICING_CYCLE: readonly PricingMode[] = ["max", "min", "median", "manual"];

/** max → min → median → manual → max. */
export function nextPricingMode(mode: PricingMode): PricingMode {
  const at = PRICING_CYCLE.indexOf(mode);
  return PRICING_CYCLE[(at + 1) % PRICING_CYCLE.length] ?? "max";
}

type Named = Pick<LogicalVariant, "id" | "labelZh" | "labelEn"> & {
  members: readonly Pick<LvMember, "title" | "titleZh">[];
};

/** The label in the interface language, else the primary member's titles, else "lv#id". */
export function variantName(variant: Named, lang: ConsoleLanguage): string {
  const primary = variant.members[0];
  const candidates =
    lang === "zh"
      ? [variant.labelZh, primary?.titleZh, primary?.title]
      : [variant.labelEn, primary?.title, primary?.titleZh];
  for (const candidate of candidates) {
    const text = candidate?.trim();
    if (text) return text;
  }
  return `lv#${variant.id}`;
}

/** Sold out when nothing is in stock, or when no member can be bought. */
export function isSoldOut(variant: Pick<LogicalVariant, "stockPool" | "stockDirect" | "members">): boolean {
  if (variant.stockPool + variant.stockDirect <= 0) return true;
  return variant.members.every((m) => m.soldOut || !m.enabled);
}

export function money(value: number | null | undefined): string {
  return typeof value === "number" && Number.isFinite(value) ? value.toFixed(2) : "—";
}

/** "$1.50", or "$1.50 ~ $1.80" when the members' costs differ. */
export function costRange(variant: Pick<LogicalVariant, "minCost" | "maxCost">): string {
  const low = `$${money(variant.minCost)}`;
  return variant.maxCost !== null && variant.maxCost !== variant.minCost
    ? `${low} ~ $${money(variant.maxCost)}`
    : low;
}

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

/** "主 P1" for the primary, "P2", "P3" … for the others. */
export function memberBadge(index: number, primaryLabel: string): string {
  return index === 0 ? primaryLabel : `P${index + 1}`;
}

export interface VariantForm {
  labelZh: string;
  labelEn: string;
  descZh: string;
  descEn: string;
  sortOrder: string;
  manualCost: string;
}

export function variantForm(variant: LogicalVariant): VariantForm {
  return {
    labelZh: variant.labelZh,
    labelEn: variant.labelEn,
    descZh: variant.descZh,
    descEn: variant.descEn,
    sortOrder: String(variant.sortOrder),
    manualCost: variant.manualCost === null ? "" : String(variant.manualCost),
  };
}

/** What the edit form sends: the sort order truncated (0 when no number), the manual cost only in manual mode. */
export function variantSave(variant: LogicalVariant, form: VariantForm, mode: PricingMode, enabled: boolean) {
  const order = Math.trunc(Number(form.sortOrder));
  const cost = Number(form.manualCost);
  return {
    id: variant.id,
    enabled,
    sortOrder: Number.isFinite(order) ? order : 0,
    labelZh: form.labelZh,
    labelEn: form.labelEn,
    descZh: form.descZh,
    descEn: form.descEn,
    ...(mode === "manual" &&
      form.manualCost.trim() !== "" &&
      Number.isFinite(cost) && { manualCost: Math.max(0, cost) }),
  };
}

export function sourcingKey(
  mode: SourcingMode,
): "variantSourcingInherit" | "sourcingModePoolTag" | "sourcingModeDirectTag" {
  if (mode === "pool") return "sourcingModePoolTag";
  if (mode === "direct") return "sourcingModeDirectTag";
  return "variantSourcingInherit";
}

// ----------------------------------------------------------------- merging

export interface SuggestionMember {
  supplierCode: string;
  externalId: number;
  cost: number;
}

export interface Suggestion {
  groupingKey: string;
  label: string;
  confidence: number;
  members: SuggestionMember[];
}

/** The reply's groups, read defensively. */
export function readSuggestions(body: Record<string, unknown> | null): Suggestion[] {
  const groups = Array.isArray(body?.groups) ? (body.groups as Record<string, unknown>[]) : [];
  return groups.map((g) => ({
    groupingKey: String(g.groupingKey ?? ""),
    label: typeof g.label === "string" ? g.label : "",
    confidence: Number(g.confidence ?? 0),
    members: (Array.isArray(g.members) ? (g.members as Record<string, unknown>[]) : []).map((m) => ({
      supplierCode: String(m.supplierCode ?? ""),
      externalId: Number(m.externalId ?? 0),
      cost: Number(m.cost ?? 0),
    })),
  }));
}

export function isHighConfidence(confidence: number): boolean {
  return confidence >= HIGH_CONFIDENCE;
}

/** The groups apply-merge gets: only those of high confidence. */
export function highConfidenceGroups(suggestions: readonly Suggestion[]) {
  return suggestions
    .filter((s) => isHighConfidence(s.confidence))
    .map((s) => ({ groupingKey: s.groupingKey, externalIds: s.members.map((m) => m.externalId) }));
}

export interface ExtractReply {
  ok: boolean;
  status: number;
  body: Record<string, unknown> | null;
}

/**
 * Runs extraction batches until a reply has no `remaining` or no
 * `processed`, or `stopped()` says so before the next batch. Reports the
 * running total; throws the reply's error (or `fallback`) on a failure.
 */
export async function runExtraction(options: {
  post(): Promise<ExtractReply>;
  stopped(): boolean;
  onProgress(done: number, remaining: number): void;
  fallback: string;
}): Promise<number> {
  let done = 0;
  while (!options.stopped()) {
    const reply = await options.post();
    if (!reply.ok) {
      const error = reply.body?.error;
      throw new Error(typeof error === "string" && error ? error : options.fallback);
    }
    done += Number(reply.body?.ok ?? 0) || 0;
    const remaining = Number(reply.body?.remaining ?? 0) || 0;
    const processed = Number(reply.body?.processed ?? 0) || 0;
    options.onProgress(done, remaining);
    if (!remaining || !processed) break;
  }
  return done;
}

/** The reply of a stock refresh: the error to show, or the new stock. */
export function stockRefreshOutcome(
  reply: ExtractReply,
  fallback: string,
): { error: string } | { stock: number } {
  const body = reply.body;
  if (!reply.ok || body?.degraded || body?.error) {
    const error = body?.error;
    return { error: typeof error === "string" && error ? error : fallback };
  }
  return { stock: Number(body?.stock ?? 0) || 0 };
}

/** A variant of several members moves whole; a single one moves as its item. */
export function moveRequest(
  variant: { lvId: number; memberCount: number; primaryExternalId: number },
  targetSubcategoryId: number,
):
  | { procedure: "moveLogicalVariantToSubcategory"; input: { lvId: number; targetSubcategoryId: number } }
  | { procedure: "moveVariantToSubcategory"; input: { externalId: number; targetSubcategoryId: number } } {
  return variant.memberCount > 1
    ? { procedure: "moveLogicalVariantToSubcategory", input: { lvId: variant.lvId, targetSubcategoryId } }
    : {
        procedure: "moveVariantToSubcategory",
        input: { externalId: variant.primaryExternalId, targetSubcategoryId },
      };
}
