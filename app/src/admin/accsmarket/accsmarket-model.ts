// The AccsMarket panel's rules, without a DOM: titles, sorting, payment
// methods, offers, countdowns, rate-limit notices, the login's event stream
// and the payment lookups' back-off.

export interface AccsAccount {
  id: number;
  email: string;
  sessionValid: boolean;
  lastLogin: number | null;
  sessionExpires: number | null;
  balance: number | null;
  balanceUpdatedAt: number | null;
  lastBlockedAt: number | null;
  lastBlockCode: string | null;
}

export interface AccsStatus {
  accounts: AccsAccount[];
  productCount: number;
  orderCount: number;
  lastSync: number | null;
}

export interface AccsItem {
  external_id: number;
  title: string;
  display_label_zh: string | null;
  url: string;
  category: string;
  subcategory: string;
  price: number;
  stock: number;
  local_stock: number;
  rating: number;
  reject_rate: number;
  sales: number;
}

export interface PartnerOffer {
  partner_id: string;
  price: number;
  qty: number;
  local_stock?: number;
}

export interface OfferSyncState {
  status: string;
  lastSyncedAt: number | null;
  lastAttemptedAt?: number | null;
  error?: string | null;
  errorCode?: string | null;
}

export interface PartnerReply {
  partners: PartnerOffer[];
  delistedStock: { partner_id: string | null; local_stock: number }[];
  syncState: OfferSyncState;
  globalSyncState: { autoRefreshAllowed: boolean; cooldownUntil: number | null; lastSyncedAt: number | null };
  source: "db" | "live";
  refreshedAt: number | null;
  degraded?: boolean;
  error?: string;
  stock?: number;
}

export interface AccsOrder {
  id: number;
  external_id: string | null;
  accs_order_id: string | null;
  payment_id: string | null;
  product_title: string;
  quantity: number;
  total_price: number;
  status: "pending" | "paid" | "delivered" | "failed";
  payment_url: string | null;
  delivered_data: string | null;
  deliver_error: string | null;
  delivered_at: number | null;
  payment_created_at: number | null;
  created_at: number;
  expire_estimate_at: number | null;
  expires_at: number | null;
  crypto_address: string | null;
  crypto_amount: string | null;
  crypto_currency: string | null;
  raw_response: Record<string, unknown> | null;
}

export interface SyncProgress {
  total: number;
  done: number;
  current: string;
  finished: boolean;
  titlesHealed?: number;
  productsWritten?: number;
  productCount?: number;
  stoppedReason?: string | null;
  message?: string;
  error?: string;
  lastIncomplete?: {
    currentTaskPlatform: string;
    currentTaskSubcat: string;
    taskIndex: number;
    updatedAt: number;
  };
}

// ---- titles ----

/** A supplier title: the name before the first "|", the rest as description. */
export function splitTitle(title: string): { name: string; description: string } {
  const collapsed = title.replace(/\s+/g, " ");
  const at = collapsed.indexOf("|");
  if (at < 0) return { name: collapsed.trim(), description: "" };
  const name = collapsed.slice(0, at).trim();
  const description = collapsed
    .slice(at + 1)
    .split("|")
    .join("|")
    .trim();
  return { name: name || collapsed.trim(), description };
}

export function itemName(item: Pick<AccsItem, "title" | "display_label_zh" | "external_id">): string {
  if (item.display_label_zh) return item.display_label_zh;
  const { name } = splitTitle(item.title ?? "");
  return name || `#${item.external_id}`;
}

export function shorten(text: string, limit: number): string {
  return text.length > limit ? `${text.slice(0, limit)}...` : text;
}

// ---- sorting ----

export type SortField = "local_stock" | "stock" | "price" | "rating" | "reject_rate" | "sales";
export type SortList = { field: SortField; dir: "asc" | "desc" }[];

export const INITIAL_SORT: SortList = [
  { field: "local_stock", dir: "desc" },
  { field: "stock", dir: "desc" },
];

/** Not in the list: appended ascending; ascending: descending; descending: removed. */
export function toggleSort(list: SortList, field: SortField): SortList {
  const at = list.findIndex((s) => s.field === field);
  if (at < 0) return [...list, { field, dir: "asc" }];
  if (list[at]!.dir === "asc") return list.map((s, i) => (i === at ? { field, dir: "desc" } : s));
  return list.filter((_, i) => i !== at);
}

function numeric(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  const digits = String(value ?? "").replace(/[^\d.]/g, "");
  const parsed = Number.parseFloat(digits);
  return Number.isFinite(parsed) ? parsed : 0;
}

export function sortItems<T extends Partial<Record<SortField, unknown>>>(items: T[], list: SortList): T[] {
  return [...items].sort((a, b) => {
    for (const { field, dir } of list) {
      const d = numeric(a[field]) - numeric(b[field]);
      if (d !== 0) return dir === "asc" ? d : -d;
    }
    return 0;
  });
}

export function sortMark(list: SortList, field: SortField): string {
  const at = list.findIndex((s) => s.field === field);
  if (at < 0) return "";
  return `${list[at]!.dir === "asc" ? "↑" : "↓"}${at + 1}`;
}

// ---- numbers ----

export function formatPrice(price: number | null | undefined): string {
  if (!price) return "—";
  return `$${price >= 1 ? price.toFixed(2) : price.toFixed(3)}`;
}

export function formatOneDecimal(value: number | null | undefined): string {
  if (!value) return "—";
  return value.toFixed(1).replace(/\.0$/, "");
}

// ---- payment methods ----

export interface PaymentSystem {
  value: string;
  label: string;
  minimum: number;
}

export const PAYMENT_SYSTEMS: readonly PaymentSystem[] = [
  { value: "34", label: "Balance", minimum: 0 },
  { value: "105", label: "BNB (BEP20)", minimum: 0.05 },
  { value: "109", label: "Litecoin (LTC)", minimum: 0.05 },
  { value: "113", label: "Bitcoin Cash (BCH)", minimum: 0.05 },
  { value: "103", label: "BUSD (BEP20)", minimum: 0.1 },
  { value: "106", label: "Tron (TRX)", minimum: 0.15 },
  { value: "108", label: "Zcash (ZEC)", minimum: 0.35 },
  { value: "110", label: "Ethereum (ETH) +$0.08", minimum: 0.35 },
  { value: "102", label: "USDT ERC20 +$0.35", minimum: 0.6 },
  { value: "101", label: "USDC ERC20 +$0.35", minimum: 0.6 },
  { value: "100", label: "BUSD (ERC20)", minimum: 1 },
  { value: "107", label: "Other crypto", minimum: 10 },
  { value: "104", label: "USDT TRC20", minimum: 12 },
  { value: "111", label: "Bitcoin (BTC) +$0.24", minimum: 19 },
];

export const RECHARGE_SYSTEMS = PAYMENT_SYSTEMS.filter((s) => s.value !== "34" && s.value !== "107");
export const DEFAULT_RECHARGE_SYSTEM = "105";
export const DEFAULT_PAYMENT_SYSTEM = "109";

export function allowedPaymentSystems(total: number): PaymentSystem[] {
  return PAYMENT_SYSTEMS.filter((s) => s.minimum <= total + 1e-9);
}

/** The current choice while it is allowed, else the first allowed one. */
export function keepPaymentChoice(choice: string, total: number): string {
  const allowed = allowedPaymentSystems(total);
  return allowed.some((s) => s.value === choice) ? choice : (allowed[0]?.value ?? choice);
}

// ---- offers ----

/** The cheapest offer (the earlier one on ties). */
export function cheapestOffer(offers: PartnerOffer[]): PartnerOffer | null {
  let best: PartnerOffer | null = null;
  for (const o of offers) if (!best || o.price < best.price) best = o;
  return best;
}

export type OfferState = "ok" | "soldOut" | "insufficient";

export function offerState(offer: PartnerOffer, quantity: number): OfferState {
  if (offer.qty <= 0) return "soldOut";
  if (offer.qty < quantity) return "insufficient";
  return "ok";
}

const LIVE_AFTER_MS = 72 * 3600 * 1000;

/** A cache never synced or synced more than 72 hours ago is refreshed on opening. */
export function needsLiveRefresh(state: OfferSyncState | undefined, now: number): boolean {
  if (!state || state.status === "never") return true;
  return state.lastSyncedAt == null || now - state.lastSyncedAt > LIVE_AFTER_MS;
}

export function roundTotal(price: number, quantity: number): number {
  return Math.round(price * quantity * 1000) / 1000;
}

// ---- orders ----

function validTime(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "string" && value) {
    const t = Date.parse(value);
    return Number.isFinite(t) ? t : null;
  }
  return null;
}

export function expiryEstimate(order: AccsOrder): number | null {
  return (
    validTime(order.expire_estimate_at) ??
    validTime(order.raw_response?.["expiration_estimate_date"]) ??
    validTime(order.expires_at)
  );
}

export function isExpired(order: AccsOrder, now: number): boolean {
  const at = expiryEstimate(order);
  return order.status === "pending" && at != null && at <= now;
}

/** "1h 5m" from an hour up, "4m 9s" below; null at or below zero. */
export function formatCountdown(ms: number): string | null {
  if (ms <= 0) return null;
  const total = Math.floor(ms / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours >= 1 ? `${hours}h ${minutes}m` : `${minutes}m ${seconds}s`;
}

/** "42s" below a minute, else "1m 05s". */
export function formatCooldown(ms: number): string {
  const total = Math.max(0, Math.ceil(ms / 1000));
  if (total < 60) return `${total}s`;
  return `${Math.floor(total / 60)}m ${String(total % 60).padStart(2, "0")}s`;
}

export function isRateLimitNotice(text: string | null | undefined): boolean {
  const t = (text ?? "").trim();
  if (!t || t.length > 300) return false;
  return (
    /cannot\s+download\s+orders?\s+so\s+often/i.test(t) ||
    /wait\s+\d+\s+seconds?\s+and\s+try\s+again/i.test(t) ||
    /too\s+many\s+requests/i.test(t) ||
    /rate[\s-]?limit/i.test(t)
  );
}

export function marketOrderId(order: AccsOrder): string | null {
  const raw = order.raw_response?.["order_id"];
  return order.accs_order_id ?? (typeof raw === "string" || typeof raw === "number" ? String(raw) : null);
}

/** The payment address with `paymentId` set; the address as it is when it does not parse. */
export function paymentAddress(url: string, paymentId: string | null): string {
  if (!paymentId) return url;
  try {
    const parsed = new URL(url);
    parsed.searchParams.set("paymentId", paymentId);
    return parsed.toString();
  } catch {
    return url;
  }
}

// ---- failures ----

export function errorText(body: Record<string, unknown> | null, fallback: string, status: number): string {
  const error = body?.["error"];
  if (typeof error === "string" && error) return error;
  const message = body?.["message"];
  if (typeof message === "string" && message) return message;
  return `${fallback} (HTTP ${status})`;
}

// ---- status ----

const BLOCK_WINDOW_MS = 30 * 60 * 1000;

export function recentlyBlocked(account: AccsAccount, now: number): boolean {
  return account.lastBlockedAt != null && now - account.lastBlockedAt < BLOCK_WINDOW_MS;
}

export function statusDot(accounts: AccsAccount[], now: number): "blocked" | "online" | "offline" {
  if (accounts.some((a) => recentlyBlocked(a, now))) return "blocked";
  if (accounts.some((a) => a.sessionValid)) return "online";
  return "offline";
}

export function syncPercent(progress: Pick<SyncProgress, "total" | "done">): number {
  return progress.total > 0 ? Math.round((progress.done / progress.total) * 100) : 0;
}

// ---- picker ----

export function pickerMatches(
  items: AccsItem[],
  category: string,
  subcategory: string,
  search: string,
  sort: SortList,
): AccsItem[] {
  const needle = search.trim().toLowerCase();
  const list = items.filter((item) => {
    if (item.stock <= 0) return false;
    if (category && item.category !== category) return false;
    if (subcategory && item.subcategory !== subcategory) return false;
    if (!needle) return true;
    const { name, description } = splitTitle(item.title);
    return [name, description, item.category, item.subcategory, String(item.external_id)].some((field) =>
      field.toLowerCase().includes(needle),
    );
  });
  return sortItems(list, sort);
}

export function distinct(values: string[]): string[] {
  return [...new Set(values.filter(Boolean))].sort();
}

// ---- payment tracking ----

export const MAX_LOOKUP_FAILURES = 3;
const DEFAULT_COOLDOWN_S = 90;
const MIN_COOLDOWN_S = 60;

export interface LookupReply {
  ok: boolean;
  body: Record<string, unknown> | null;
}

function retryAfterSeconds(body: Record<string, unknown> | null): number {
  const seconds = body?.["retryAfterSeconds"];
  if (typeof seconds === "number" && seconds > 0) return seconds;
  const ms = body?.["retryAfterMs"];
  if (typeof ms === "number" && ms > 0) return Math.ceil(ms / 1000);
  return 0;
}

export function isBlockedReply(body: Record<string, unknown> | null): boolean {
  if (!body) return false;
  if (body["blocked"] === true) return true;
  if (body["upstreamStatus"] === 403 || body["upstreamStatus"] === 429) return true;
  return body["skipped"] === true && (body["cooldownUntil"] != null || retryAfterSeconds(body) > 0);
}

/** Until when a payment id rests after a blocked or skipped answer. */
export function cooldownUntil(body: Record<string, unknown> | null, now: number): number {
  const given = body?.["cooldownUntil"];
  if (typeof given === "number" && given > now) return given;
  const after = retryAfterSeconds(body);
  return now + (after > 0 ? Math.max(after, MIN_COOLDOWN_S) : DEFAULT_COOLDOWN_S) * 1000;
}

/** Per payment id: failures of each lookup, cool-down, lookups in flight. */
export class PaymentTracker {
  infoFailures = new Map<string, number>();
  estimateFailures = new Map<string, number>();
  cooldown = new Map<string, number>();
  private inFlight = new Set<string>();

  constructor(private readonly now: () => number = Date.now) {}

  coolingDown(id: string): boolean {
    return (this.cooldown.get(id) ?? 0) > this.now();
  }

  canLookUp(id: string, kind: "info" | "estimate"): boolean {
    const failures = (kind === "info" ? this.infoFailures : this.estimateFailures).get(id) ?? 0;
    return !this.coolingDown(id) && failures < MAX_LOOKUP_FAILURES && !this.inFlight.has(`${kind}:${id}`);
  }

  /** Clears an id's failures and cool-down (staff asked again). */
  reset(id: string): void {
    this.infoFailures.delete(id);
    this.estimateFailures.delete(id);
    this.cooldown.delete(id);
  }

  /** Runs one lookup under the rules; the good reply's body, else null. */
  async lookUp(
    id: string,
    kind: "info" | "estimate",
    fetchReply: () => Promise<LookupReply>,
  ): Promise<Record<string, unknown> | null> {
    if (!this.canLookUp(id, kind)) return null;
    const failures = kind === "info" ? this.infoFailures : this.estimateFailures;
    const key = `${kind}:${id}`;
    this.inFlight.add(key);
    try {
      const reply = await fetchReply();
      if (!reply.ok) {
        if (isBlockedReply(reply.body)) {
          this.cooldown.set(id, cooldownUntil(reply.body, this.now()));
          if (kind === "info") failures.delete(id);
          else failures.set(id, (failures.get(id) ?? 0) + 1);
        } else {
          failures.set(id, (failures.get(id) ?? 0) + 1);
        }
        return null;
      }
      if (reply.body?.["skipped"] === true) {
        this.cooldown.set(id, cooldownUntil(reply.body, this.now()));
        return null;
      }
      failures.delete(id);
      this.cooldown.delete(id);
      if (kind === "info" && reply.body?.["status"] !== "pending") this.estimateFailures.delete(id);
      return reply.body;
    } catch {
      failures.set(id, (failures.get(id) ?? 0) + 1);
      return null;
    } finally {
      this.inFlight.delete(key);
    }
  }
}
