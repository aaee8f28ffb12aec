import { formatUsd, formatYuan } from "../../core/money";

// Catalogue prices are US dollars; in zh they are shown in yuan at the catalogue's rate.

export const DEFAULT_RATE = 6.7;

/** The catalogue's yuan per dollar; 6.7 when the answer carries none. */
export function rateOf(rate: number | null | undefined): number {
  return typeof rate === "number" && Number.isFinite(rate) && rate > 0 ? rate : DEFAULT_RATE;
}

export function formatPrice(usd: number, locale: string, rate: number): string {
  return locale === "zh" ? formatYuan(usd * rate) : formatUsd(usd);
}

export const COUNT_UP_MS = 600;

export function easeOutCubic(t: number): number {
  return 1 - (1 - t) ** 3;
}

/** The value shown `elapsedMs` into counting up from 0 to `target`. */
export function countUpValue(target: number, elapsedMs: number, durationMs = COUNT_UP_MS): number {
  if (elapsedMs >= durationMs) return target;
  return target * easeOutCubic(Math.max(0, elapsedMs) / durationMs);
}
