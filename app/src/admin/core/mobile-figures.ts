// The figure tiles of the mobile overview: how each answer becomes the text shown.

const grouped = new Intl.NumberFormat("zh-CN", { maximumFractionDigits: 0 });

/** "¥" and the yuan rounded to a whole number, grouped the Chinese way. */
export function formatGmv(cny: number | undefined): string {
  return `¥${grouped.format(Math.round(cny ?? 0))}`;
}

/** The list asks for at most this many waiting sessions. */
export const PENDING_LIMIT = 100;

export function formatPending(count: number): string {
  return count >= PENDING_LIMIT ? `${PENDING_LIMIT}+` : String(count);
}

export type FigureTone = "warning" | "positive" | undefined;
