import type { PayOption } from "../core/rpc/procedures";

// The crypto currencies of the payment provider, grouped by network family for
// the currency picker, and the minimum order totals they accept. The recharge
// page builds its picker from the same rules.

/** The currency chosen when the crypto group is first opened. */
export const DEFAULT_PAY_CURRENCY = "usdttrc20";

/** How long the list of currencies stays fresh. */
export const PAY_OPTIONS_FRESH_MS = 600_000;

export interface PayOptionGroup {
  key: string;
  heading: string;
  order: number;
  options: PayOption[];
}

type Family = Omit<PayOptionGroup, "options">;

const FAMILIES = {
  tron: { key: "tron", heading: "Tron · TRC20", order: 1 },
  ethereum: { key: "ethereum", heading: "Ethereum · ERC20", order: 2 },
  bsc: { key: "bsc", heading: "BNB Chain · BEP20", order: 3 },
  solana: { key: "solana", heading: "Solana", order: 4 },
  bitcoin: { key: "bitcoin", heading: "Bitcoin", order: 5 },
  litecoin: { key: "litecoin", heading: "Litecoin", order: 6 },
  polygon: { key: "polygon", heading: "Polygon", order: 7 },
} satisfies Record<string, Family>;

type FamilyKey = keyof typeof FAMILIES;

const NETWORK_NAMES = new Map<string, FamilyKey>([
  ["trx", "tron"],
  ["tron", "tron"],
  ["trc20", "tron"],
  ["eth", "ethereum"],
  ["erc20", "ethereum"],
  ["ethereum", "ethereum"],
  ["bsc", "bsc"],
  ["bep20", "bsc"],
  ["bnb", "bsc"],
  ["sol", "solana"],
  ["solana", "solana"],
  ["btc", "bitcoin"],
  ["bitcoin", "bitcoin"],
  ["ltc", "litecoin"],
  ["litecoin", "litecoin"],
  ["matic", "polygon"],
  ["pol", "polygon"],
  ["polygon", "polygon"],
]);

/** Searched in the currency code in this order; token standards before coin names ("usdterc20" is not Ethereum's coin). */
const CODE_HINTS: [string, FamilyKey][] = [
  ["trc20", "tron"],
  ["erc20", "ethereum"],
  ["bep20", "bsc"],
  ["matic", "polygon"],
  ["trx", "tron"],
  ["bsc", "bsc"],
  ["sol", "solana"],
  ["ltc", "litecoin"],
  ["btc", "bitcoin"],
  ["eth", "ethereum"],
];

/** Options of an unknown network go last, in a group of their own. */
const OTHER_ORDER = 90;

export function familyOf(option: Pick<PayOption, "value" | "network">): Family {
  const network = (option.network ?? "").trim();
  const named = NETWORK_NAMES.get(network.toLowerCase());
  if (named) return FAMILIES[named];
  const code = option.value.toLowerCase();
  const hinted = CODE_HINTS.find(([hint]) => code.includes(hint));
  if (hinted) return FAMILIES[hinted[1]];
  const key = network || option.value;
  return { key, heading: key.toUpperCase(), order: OTHER_ORDER };
}

/** Groups by family, ordered by family; groups of equal order and the options inside keep the list's order. */
export function groupPayOptions(options: readonly PayOption[]): PayOptionGroup[] {
  const groups = new Map<string, PayOptionGroup>();
  for (const option of options) {
    const family = familyOf(option);
    let group = groups.get(family.key);
    if (!group) {
      group = { ...family, options: [] };
      groups.set(family.key, group);
    }
    group.options.push(option);
  }
  return [...groups.values()].sort((a, b) => a.order - b.order);
}

/** "≥$11" for a minimum of 10.5: whole dollars, rounded up. */
export function minimumText(option: Pick<PayOption, "minUsd">): string {
  return `≥$${Math.ceil(option.minUsd)}`;
}

export function isBelowMinimum(totalUsd: number, option: Pick<PayOption, "minUsd">): boolean {
  return totalUsd < option.minUsd;
}

/** Crypto cannot pay when the chosen currency is not offered or the total is below its minimum. */
export function cryptoBlocked(options: readonly PayOption[], currency: string, totalUsd: number): boolean {
  const chosen = options.find((option) => option.value === currency);
  return !chosen || isBelowMinimum(totalUsd, chosen);
}

/** The red minimum line shows when there are currencies and the total reaches none of them. */
export function belowEveryMinimum(options: readonly PayOption[], totalUsd: number): boolean {
  return options.length > 0 && options.every((option) => isBelowMinimum(totalUsd, option));
}
