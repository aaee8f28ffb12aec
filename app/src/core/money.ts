// Money as every screen shows it: US dollars as "$" and yuan as "¥", each with
// two decimals after rounding to cents.

/** Rounded to cents as round(x × 100) / 100. */
export function roundCents(amount: number): number {
  return Math.round(amount * 100) / 100;
}

/** "$" and the dollar amount with two decimals. */
export function formatUsd(usd: number): string {
  return `$${roundCents(usd).toFixed(2)}`;
}

/** "¥" and the yuan amount with two decimals. */
export function formatYuan(yuan: number): string {
  return `¥${roundCents(yuan).toFixed(2)}`;
}
