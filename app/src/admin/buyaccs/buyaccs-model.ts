// The BuyAccs panel's rules, free of the DOM: the list query and its sort
// cycle, the sync and settlement loops, the purchase quantity and the texts
// the loops end with.

export interface BuyAccsItem {
  id: number;
  external_id: number;
  title: string;
  title_zh: string | null;
  display_label_zh: string | null;
  category: string;
  subcategory: string;
  price: number;
  stock: number;
  local_stock: number;
  reject_rate: number;
  display_enabled: boolean;
  synced_at: number;
  url: string | null;
}

export interface Facet {
  value: string;
  count: number;
}

export interface BuyAccsPage {
  items: BuyAccsItem[];
  total: number;
  enabledCount: number;
  filtered: number;
  facets: { categories: Facet[]; subcategories: Facet[] };
}

export type OrderStatus = "pending" | "paid" | "delivered" | "failed";

export interface PurchaseOrder {
  id: number;
  title: string;
  quantity: number;
  unit_price: number;
  total_price: number;
  status: OrderStatus;
  supplier_order_no: string | null;
  delivered_lines: number;
  error: string | null;
  created_at: number;
  delivered_at: number | null;
}

export interface OrdersPage {
  items: PurchaseOrder[];
  counts: Record<"all" | OrderStatus, number>;
  filtered: number;
}

export const PRODUCT_PAGE_SIZE = 50;
export const ORDER_PAGE_SIZE = 20;
export const SETTLE_ROUNDS = 10;

export type SortField = "price" | "reject_rate" | "synced_at";
export interface Sort {
  field: SortField;
  dir: "asc" | "desc";
}

/** One column sorts at a time: ascending, then descending, then off. */
export function nextSort(current: Sort | null, field: SortField): Sort | null {
  if (!current || current.field !== field) return { field, dir: "asc" };
  return current.dir === "asc" ? { field, dir: "desc" } : null;
}

export interface ProductFilters {
  page: number;
  search: string;
  category: string;
  subcategory: string;
  onlyOff: boolean;
  onlyStock: boolean;
  sort: Sort | null;
}

export function productsPath(f: ProductFilters): string {
  const q = new URLSearchParams({ page: String(f.page) });
  if (f.search.trim()) q.set("search", f.search.trim());
  if (f.onlyOff) q.set("onlyOff", "1");
  if (f.onlyStock) q.set("onlyStock", "1");
  if (f.category) q.set("category", f.category);
  if (f.subcategory) q.set("subcategory", f.subcategory);
  if (f.sort) q.set("sort", `${f.sort.field}:${f.sort.dir}`);
  return `/api/buyaccs/products?${q.toString()}`;
}

export function ordersPath(status: "all" | OrderStatus, page: number): string {
  return `/api/buyaccs/orders?status=${status}&page=${page}`;
}

export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

/** The Chinese label first, then the Chinese title, then the supplier's own. */
export function itemTitle(item: BuyAccsItem): string {
  return item.display_label_zh?.trim() || item.title_zh?.trim() || item.title;
}

/** A quantity as typed: truncated, at least 1 ("0" and "abc" give 1). */
export function purchaseQuantity(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

export function money(value: number): string {
  return (Math.round(value * 100) / 100).toFixed(2);
}

// ------------------------------------------------------------------ sync --

export interface SyncReply {
  ok?: boolean;
  finished?: boolean;
  taskIndex?: number;
  total?: number;
  task?: { platform: string; subcategory: string };
  inserted?: number;
  updated?: number;
  skippedMinCount?: number;
  nextIndex?: number;
  error?: string;
}

export interface SyncTotals {
  inserted: number;
  updated: number;
  skipped: number;
}

export interface SyncStep {
  totals: SyncTotals;
  /** The next task index; null: the loop ends. */
  next: number | null;
  /** An error to toast (the loop may still go on). */
  error?: string;
  done: boolean;
}

export function syncStep(totals: SyncTotals, index: number, reply: SyncReply): SyncStep {
  const sums = {
    inserted: totals.inserted + (reply.inserted ?? 0),
    updated: totals.updated + (reply.updated ?? 0),
    skipped: totals.skipped + (reply.skippedMinCount ?? 0),
  };
  if (reply.error && !reply.ok && reply.nextIndex === undefined)
    return { totals: sums, next: null, error: reply.error, done: false };
  const error = reply.error || undefined;
  if (reply.finished) return { totals: sums, next: null, error, done: true };
  return { totals: sums, next: reply.nextIndex ?? index + 1, error, done: false };
}

export function syncPercent(index: number, total: number): number {
  return total > 0 ? Math.round((index / total) * 100) : 0;
}

// ------------------------------------------------------------ settlement --

export interface SettleReply {
  ok?: boolean;
  settledCount?: number;
  remaining?: number;
  results?: { settled?: boolean; reason?: string }[];
  error?: string;
}

export interface SettleOutcome {
  settled: number;
  remaining: number;
  reason: string | null;
}

/**
 * Settles one purchase (one round) or all waiting ones: rounds until none
 * remain, a round settles nothing, or ten rounds have run. `post` throws with
 * the message to show when a round fails.
 */
export async function settleAll(
  post: (body: { id?: number }) => Promise<SettleReply>,
  id?: number,
): Promise<SettleOutcome> {
  let settled = 0;
  let remaining = 0;
  let reason: string | null = null;
  const rounds = id === undefined ? SETTLE_ROUNDS : 1;
  for (let round = 0; round < rounds; round++) {
    const reply = await post(id === undefined ? {} : { id });
    const count = reply.settledCount ?? 0;
    settled += count;
    remaining = reply.remaining ?? 0;
    reason ??= reply.results?.find((r) => !r.settled)?.reason ?? null;
    if (remaining === 0 || count === 0) break;
  }
  return { settled, remaining, reason };
}

export function settleMessage(
  outcome: SettleOutcome,
  t: (key: string, args?: Record<string, string | number>) => string,
): string {
  if (outcome.settled === 0) return outcome.reason || t("baSettleNone");
  return (
    t("baSettleDone", { count: outcome.settled }) +
    (outcome.remaining > 0 ? t("baSettleLeft", { count: outcome.remaining }) : "")
  );
}

export interface PurchaseReply {
  ok?: boolean;
  totalPrice?: number;
  settled?: boolean;
  lines?: number;
  balance?: number;
  error?: string;
}

export function purchaseMessage(
  quantity: number,
  estimate: number,
  reply: PurchaseReply,
  t: (key: string, args?: Record<string, string | number>) => string,
): string {
  const total = money(reply.totalPrice ?? estimate);
  const tail = reply.settled ? t("baBoughtPooled", { lines: reply.lines ?? 0 }) : t("baBoughtPending");
  const balance = reply.balance !== undefined ? t("baBoughtBalance", { balance: money(reply.balance) }) : "";
  return t("baBought", { quantity, total }) + tail + balance;
}

/** A low-balance threshold: a number ≥ 0, else null. */
export function balanceThreshold(text: string): number | null {
  if (!text.trim()) return null;
  const n = Number(text);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

/** "2026/12/15 20:09:16" in China's way of writing, "—" when missing. */
export function shownTime(value: number | string | null | undefined): string {
  if (value === null || value === undefined || value === "") return "—";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "—";
  return date.toLocaleString("zh-CN", { hour12: false });
}
