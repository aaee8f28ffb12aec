import type { LegacyProductAnswer } from "../../core/rpc";
import { isValidEmail } from "./purchase-rules";

// Local-storage entries of the purchase page. Storage may be unavailable
// (private mode, full quota): then nothing is kept and nothing fails.

/** The last valid delivery e-mail typed on a purchase form; the support chat reads it too. */
export const USER_EMAIL_KEY = "morvik:user:email";

/** The last `products.byId` answer of a legacy product, shown until the service answers again. */
export function legacyDetailKey(productId: number): string {
  return `morvik:products:detail:${productId}`;
}

/** Keeps the typed e-mail once it is a valid address. */
export function rememberEmail(text: string): void {
  if (!isValidEmail(text)) return;
  try {
    localStorage.setItem(USER_EMAIL_KEY, text);
  } catch {
    // Nothing to keep it in.
  }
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
