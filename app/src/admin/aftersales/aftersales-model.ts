// The order list's wording and the reissue dialog's number, apart from the screen.
import type { AdminOrderRow, ConsolePlatform } from "../core/procedures";

/** "$" + the dollars for orders paid in dollars, else "¥" + the yuan price. */
export function orderAmount(row: Pick<AdminOrderRow, "paymentUsd" | "price">): string {
  return row.paymentUsd > 0 ? `$${row.paymentUsd}` : `¥${row.price}`;
}

const STATUS_KEYS: Record<number, string> = {
  0: "aftersalesStatus0",
  1: "aftersalesStatus1",
  2: "aftersalesStatus2",
  3: "aftersalesStatus3",
};

/** A known status's text key; other values are shown as they are. */
export function statusLabel(status: number, t: (key: string) => string): string {
  const key = STATUS_KEYS[status];
  return key ? t(key) : String(status);
}

export const REISSUE_MAX = 100;

/** Floored and clamped to 1..100; 1 when it is not a number. */
export function reissueCount(value: unknown): number {
  const n = typeof value === "number" ? value : Number(String(value ?? "").trim() || Number.NaN);
  if (!Number.isFinite(n)) return 1;
  return Math.min(REISSUE_MAX, Math.max(1, Math.floor(n)));
}

const SOURCE_KEYS: Record<string, string> = {
  accs_stock: "aftersalesSourceStock",
  accs_direct: "aftersalesSourceDirect",
  kami_pool: "aftersalesSourcePool",
};

export function sourceLabel(source: string, t: (key: string) => string): string {
  const key = SOURCE_KEYS[source];
  return key ? t(key) : source;
}

/** Year, month, day, hour and minute in 24-hour form. */
export function orderTime(value: Date | string, language: "zh" | "en"): string {
  const date = value instanceof Date ? value : new Date(value);
  return date.toLocaleString(language === "zh" ? "zh-CN" : "en-US", {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
  });
}

export interface CategoryChoice {
  value: string; // "" | "platform" | "platform/subcategory"
  label: string;
  depth: 0 | 1;
}

/** All categories, then each platform ("All " + name) followed by its subcategories, sorted by label. */
export function categoryChoices(
  platforms: readonly ConsolePlatform[],
  language: "zh" | "en",
  t: (key: string, values?: Record<string, string>) => string,
): CategoryChoice[] {
  const label = (item: { labelZh?: string | null; labelEn?: string | null }, fallback: string) =>
    (language === "zh" ? item.labelZh || item.labelEn : item.labelEn || item.labelZh) || fallback;
  const collator = new Intl.Collator(language === "zh" ? "zh-CN" : "en-US");
  const choices: CategoryChoice[] = [{ value: "", label: t("aftersalesAllCategories"), depth: 0 }];
  const sorted = [...platforms].sort((a, b) => collator.compare(label(a, a.platform), label(b, b.platform)));
  for (const p of sorted) {
    choices.push({
      value: p.platform,
      label: t("aftersalesAllOf", { name: label(p, p.platform) }),
      depth: 0,
    });
    const subs = [...p.subcategories].sort((a, b) =>
      collator.compare(label(a, a.subcategory), label(b, b.subcategory)),
    );
    for (const s of subs)
      choices.push({ value: `${p.platform}/${s.subcategory}`, label: label(s, s.subcategory), depth: 1 });
  }
  return choices;
}

/** The applied filters as the list's input; blanks are left out. */
export function listInput(filters: {
  email: string;
  orderId: string;
  category: string;
  refundDue?: boolean;
}) {
  const at = filters.category.indexOf("/");
  const category = at < 0 ? filters.category : filters.category.slice(0, at);
  const subcategory = at < 0 ? "" : filters.category.slice(at + 1);
  const input: {
    email?: string;
    orderId?: string;
    category?: string;
    subcategory?: string;
    refundDue?: true;
  } = {};
  if (filters.email.trim()) input.email = filters.email.trim();
  if (filters.orderId.trim()) input.orderId = filters.orderId.trim();
  if (category) input.category = category;
  if (subcategory) input.subcategory = subcategory;
  if (filters.refundDue) input.refundDue = true;
  return input;
}
