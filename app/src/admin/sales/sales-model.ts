// The dashboard's figures as shown: series, changes, shares and labels, apart from the screen.
import type { SalesTrendDay } from "../core/procedures";

const yuanGrouped = new Intl.NumberFormat("zh-CN", { maximumFractionDigits: 0 });
const dollarsGrouped = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** "¥" + the whole yuan, grouped the Chinese way. */
export function yuan(cny: number | undefined): string {
  return `¥${yuanGrouped.format(Math.round(cny ?? 0))}`;
}

/** "¥" + yuan with two decimals. */
export function yuanCents(cny: number | undefined): string {
  return `¥${(cny ?? 0).toFixed(2)}`;
}

/** "≈ $" + whole dollars with en-US grouping. */
export function approxDollars(usd: number | undefined): string {
  return `≈ $${dollarsGrouped.format(Math.round(usd ?? 0))}`;
}

/** A local calendar date as YYYY-MM-DD. */
export function localDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export interface TrendPoint {
  date: string;
  label: string; // MM-DD
  cny: number;
  orders: number;
}

export { shanghaiToday } from "../core/shanghai-date";

/** One point per day of the range ending today, oldest first; days the answer leaves out count as 0. */
export function trendSeries(
  days: number,
  trend: readonly SalesTrendDay[] | undefined,
  today: Date,
): TrendPoint[] {
  const byDate = new Map((trend ?? []).map((d) => [d.date, d]));
  const points: TrendPoint[] = [];
  for (let back = days - 1; back >= 0; back--) {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    const date = localDate(day);
    const found = byDate.get(date);
    points.push({ date, label: date.slice(5), cny: found?.cny ?? 0, orders: found?.orders ?? 0 });
  }
  return points;
}

export type DayChange = { percent: number } | { orders: number };

/**
 * Today against yesterday in whole percent; with nothing yesterday, 100 when
 * today sold anything, else today's order count instead.
 */
export function changeVsYesterday(todayCny: number, yesterdayCny: number, todayOrders: number): DayChange {
  if (yesterdayCny > 0) return { percent: Math.round(((todayCny - yesterdayCny) / yesterdayCny) * 100) };
  return todayCny > 0 ? { percent: 100 } : { orders: todayOrders };
}

/** "+12%" / "-3%" / "+0%". */
export function signedPercent(percent: number): string {
  return `${percent < 0 ? "-" : "+"}${Math.abs(percent)}%`;
}

/** The two letters as regional-indicator symbols; 🌐 for anything else. */
export function countryFlag(code: string): string {
  if (!/^[A-Za-z]{2}$/.test(code)) return "🌐";
  return String.fromCodePoint(...[...code.toUpperCase()].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));
}

export const SEGMENT_COLOURS = [
  "#0f6f4d",
  "#3b82f6",
  "#8b5cf6",
  "#d68a2c",
  "#0ea5a3",
  "#c43b22",
  "#6366f1",
  "#ec4899",
  "#84cc16",
  "#9b8b74",
] as const;

export interface Segment {
  share: number; // percent of the total
  width: number; // percent of the bar, at least 1.5
  colour: string;
}

const MIN_SEGMENT = 1.5;

/** The colour of the i-th segment, cycling. */
export function segmentColour(i: number): string {
  return SEGMENT_COLOURS[i % SEGMENT_COLOURS.length] ?? SEGMENT_COLOURS[0];
}

/** Shares of a breakdown and the bar's segments, every segment at least 1.5 % wide. */
export function segments(values: readonly number[]): Segment[] {
  const total = values.reduce((sum, v) => sum + Math.max(0, v), 0);
  if (total <= 0) return values.map((_, i) => ({ share: 0, width: 0, colour: segmentColour(i) }));
  const shares = values.map((v) => (Math.max(0, v) / total) * 100);
  // Small shares get the minimum; the rest share what is left in proportion.
  const small = shares.filter((s) => s > 0 && s < MIN_SEGMENT);
  const largeTotal = shares.filter((s) => s >= MIN_SEGMENT).reduce((sum, s) => sum + s, 0);
  const scale = largeTotal > 0 ? (100 - small.length * MIN_SEGMENT) / largeTotal : 0;
  return shares.map((share, i) => ({
    share,
    width: share <= 0 ? 0 : share < MIN_SEGMENT ? MIN_SEGMENT : share * scale,
    colour: segmentColour(i),
  }));
}

/** The first `max` items and how many were left out. */
export function firstOf<T>(items: readonly T[] | undefined, max: number): { shown: T[]; more: number } {
  const list = items ?? [];
  return { shown: list.slice(0, max), more: Math.max(0, list.length - max) };
}

/** A share of a total with no decimals, as "42%". */
export function wholeShare(count: number, total: number): string {
  return `${total > 0 ? Math.round((count / total) * 100) : 0}%`;
}
