import type { LegacyProductAnswer } from "../../core/rpc";

// Local-storage entries of the purchase page. Storage may be unavailable
// (private mode, full quota): then nothing is kept and nothing fails.

/** The last `products.byId` answer of a legacy product, shown until the service answers again. */
export function legacyDetailKey(productId: number): string {
  return `morvik:products:detail:${productId}`;
}

export function storeLegacyAnswer(productId: number, answer: LegacyProductAnswer): void {
  try {
    localStorage.setItem(legacyDetailKey(productId), JSON.stringify(answer));
  } catch {
    // Nothing to keep it in.
  }
}

/** The stored answer; null when there is none or it is not valid JSON of the right shape. */
export function readStoredLegacyAnswer(productId: number): LegacyProductAnswer | null {
  try {
    const text = localStorage.getItem(legacyDetailKey(productId));
    if (text === null) return null;
    const answer: unknown = JSON.parse(text);
    if (typeof answer !== "object" || answer === null) return null;
    const item = (answer as { item?: unknown }).item;
    if (typeof item !== "object" || item === null) return null;
    return answer as LegacyProductAnswer;
  } catch {
    return null;
  }
}
