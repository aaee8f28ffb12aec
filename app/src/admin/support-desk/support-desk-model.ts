// The support desk panels' rules, free of the DOM: filters, labels, the
// checks on a picture before it is uploaded, and the bodies the panels send.
import type { TextFunction } from "../../core/i18n";
import type { SupportFaq, SupportFaqInput, SupportSessionStatus } from "../core/procedures/customer-service";

export type SessionFilter = SupportSessionStatus | "all";

export const SESSION_FILTERS: readonly SessionFilter[] = ["waiting_human", "human", "ai", "closed", "all"];

export const MAX_IMAGE_BYTES = 5 * 1024 * 1024;

/** The text key of a file that cannot be sent, or null when it can. */
export function imageFileProblem(file: {
  type: string;
  size: number;
}): "supportImageInvalid" | "supportImageTooLarge" | null {
  if (!file.type.startsWith("image/")) return "supportImageInvalid";
  if (file.size > MAX_IMAGE_BYTES) return "supportImageTooLarge";
  return null;
}

export function uploadFileName(now: number, originalName: string): string {
  return `support-${now}-${originalName}`;
}

export function imageUploadPath(fileName: string): string {
  return `/api/admin/images/upload?filename=${encodeURIComponent(fileName)}`;
}

/** The page the buyer was on, when the session says. */
export function pagePath(pageContext: unknown): string | null {
  if (typeof pageContext !== "object" || pageContext === null) return null;
  const path = (pageContext as { path?: unknown }).path;
  return typeof path === "string" && path ? path : null;
}

/** Month, day, hour and minute in the zh-CN form. */
export function lastActiveLabel(iso: string | undefined): string {
  if (!iso) return "";
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return "";
  return at.toLocaleString("zh-CN", { month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" });
}

/** A paste's first image file, if it carries one. */
export function pastedImage(
  items: ArrayLike<{ kind: string; type: string; getAsFile(): File | null }>,
): File | null {
  for (const item of Array.from(items)) {
    if (item.kind === "file" && item.type.startsWith("image/")) return item.getAsFile();
  }
  return null;
}

// ----------------------------------------------------------------- knowledge --

export const KB_SOURCES = ["product", "guide", "faq", "other"] as const;
export type KbSource = (typeof KB_SOURCES)[number];

export interface KbState {
  enabled: boolean;
  ready: boolean;
  total: number;
  zh: number;
  en: number;
  lastRebuiltAt: string | null;
  scope: "curated" | "full";
  topK: number;
  minScore: number;
  weights: Record<KbSource, number>;
}

export interface TuningForm {
  scope: "curated" | "full";
  topK: string;
  minScore: string;
  weights: Record<KbSource, string>;
}

export function tuningForm(state: KbState): TuningForm {
  return {
    scope: state.scope,
    topK: String(state.topK),
    minScore: String(state.minScore),
    weights: Object.fromEntries(KB_SOURCES.map((s) => [s, String(state.weights[s] ?? "")])) as Record<
      KbSource,
      string
    >,
  };
}

function numeric(text: string): number | null {
  if (!text.trim()) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** `scope` always; top-K, the floor and each weight only when filled in with a number. */
export function tuningPatch(form: TuningForm): Record<string, unknown> {
  const patch: Record<string, unknown> = { scope: form.scope };
  const topK = numeric(form.topK);
  if (topK !== null) patch.topK = topK;
  const minScore = numeric(form.minScore);
  if (minScore !== null) patch.minScore = minScore;
  const weights: Partial<Record<KbSource, number>> = {};
  for (const source of KB_SOURCES) {
    const weight = numeric(form.weights[source]);
    if (weight !== null) weights[source] = weight;
  }
  if (Object.keys(weights).length > 0) patch.weights = weights;
  return patch;
}

// ---------------------------------------------------------------------- FAQs --

export const FAQ_CATEGORIES = [
  { value: "购买", zh: "购买", en: "Purchase" },
  { value: "支付", zh: "支付", en: "Payment" },
  { value: "发货", zh: "发货", en: "Delivery" },
  { value: "订单", zh: "订单", en: "Orders" },
  { value: "售后", zh: "售后", en: "After-sales" },
  { value: "账号", zh: "账号", en: "Account" },
  { value: "余额", zh: "余额", en: "Balance" },
  { value: "其他", zh: "其他", en: "Other" },
] as const;

/** The select's options: a stored category outside the list first, under its own text. */
export function categoryOptions(
  stored: string | null,
  language: "zh" | "en",
): { value: string; label: string }[] {
  const known = FAQ_CATEGORIES.map((c) => ({ value: c.value, label: c[language] }));
  if (stored && !FAQ_CATEGORIES.some((c) => c.value === stored))
    return [{ value: stored, label: stored }, ...known];
  return known;
}

export interface FaqForm {
  id?: number;
  category: string;
  sortOrder: string;
  enabled: boolean;
  questionZh: string;
  answerZh: string;
  questionEn: string;
  answerEn: string;
}

export function faqForm(faq?: SupportFaq): FaqForm {
  return {
    id: faq?.id,
    category: faq?.category ?? "",
    sortOrder: String(faq?.sort_order ?? 0),
    enabled: faq?.enabled ?? true,
    questionZh: faq?.question_zh ?? "",
    answerZh: faq?.answer_zh ?? "",
    questionEn: faq?.question_en ?? "",
    answerEn: faq?.answer_en ?? "",
  };
}

/** What upsertFaq gets, or "faqNeedZh" when the Chinese texts are missing. */
export function faqInput(form: FaqForm): SupportFaqInput | "faqNeedZh" {
  const questionZh = form.questionZh.trim();
  const answerZh = form.answerZh.trim();
  if (!questionZh || !answerZh) return "faqNeedZh";
  const sortOrder = Number.parseInt(form.sortOrder, 10);
  return {
    ...(form.id !== undefined && { id: form.id }),
    category: form.category || null,
    questionZh,
    answerZh,
    questionEn: form.questionEn.trim() || null,
    answerEn: form.answerEn.trim() || null,
    sortOrder: Number.isNaN(sortOrder) ? 0 : sortOrder,
    enabled: form.enabled,
  };
}

// --------------------------------------------------------------- integration --

export interface ChannelTestResult {
  configured: boolean;
  ok: boolean;
  target: string;
  detail: string;
  code?: number | string | null;
}

/** The result box's line for one channel, in the panel's texts. */
export function testResultLine(result: ChannelTestResult | undefined, t: TextFunction): string {
  if (!result?.configured) return t("supportImTestSkipped");
  const parts = [result.ok ? t("supportImTestOk") : t("supportImTestFail")];
  parts.push(result.target === "system" ? t("supportImTestTargetSystem") : t("supportImTestTargetSupport"));
  if (!result.ok && result.detail) {
    const hasCode =
      result.code !== undefined && result.code !== null && result.code !== "" && result.code !== 0;
    parts.push(
      t("supportImTestReason", { detail: hasCode ? `${result.detail}(code=${result.code})` : result.detail }),
    );
  }
  return parts.join(" ");
}

/** A secret field's placeholder: its stored tail, or "not set". */
export function secretPlaceholder(tail: string, t: TextFunction): string {
  return tail ? t("supportImSecretSet", { tail }) : t("supportImSecretEmpty");
}
