import { formatUsd } from "../core/money";

const KNOWN_TYPES = new Set(["recharge", "purchase", "refund", "adjust"]);

/** The `account` text key of a ledger type, or null for a type shown as it is. */
export function ledgerTypeKey(type: string): string | null {
  return KNOWN_TYPES.has(type) ? `ledgerType_${type}` : null;
}

/** "+" or "-" by the sign of the change, then the dollars without sign: 0 counts as a credit. */
export function signedUsd(delta: number): { sign: "+" | "-"; text: string } {
  const credit = delta >= 0;
  return { sign: credit ? "+" : "-", text: `${credit ? "+" : "-"}${formatUsd(Math.abs(delta))}` };
}

/** How many entries a ledger page holds. */
export const LEDGER_PAGE_SIZE = 20;
