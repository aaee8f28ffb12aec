import { formatUsd, formatYuan, roundCents } from "../../core/money";
import { isFiatMethod, type PaymentMethod } from "../../payments";
import { formatPrice } from "../catalogue/price";

// Money on the purchase page: US dollars as "$" with two decimals, yuan as
// "¥" converted with the product's rate; amounts rounded to cents. Supplier
// items are priced like the catalogue cards (yuan in zh, dollars elsewhere).

/** Yuan while a fiat method is chosen, dollars while balance or crypto is. */
export function formatForMethod(usd: number, method: PaymentMethod, rate: number): string {
  return isFiatMethod(method) ? formatYuan(usd * rate) : formatUsd(usd);
}

/** The order total in dollars, rounded to cents. */
export function orderTotal(unitPrice: number, quantity: number): number {
  return roundCents(unitPrice * quantity);
}

/** "min ~ max" when the item has a higher price too, else the minimum price. */
export function supplierPriceRange(
  item: { minPrice: number; maxPrice?: number | null },
  locale: string,
  rate: number,
): string {
  const min = formatPrice(item.minPrice, locale, rate);
  return item.maxPrice != null && item.maxPrice > item.minPrice
    ? `${min} ~ ${formatPrice(item.maxPrice, locale, rate)}`
    : min;
}

/** The legacy form's total in yuan, not padded to two decimals: "¥25.5". */
export function legacyTotal(price: number, quantity: number | null): string {
  return `¥${roundCents(price * Math.max(1, quantity ?? 1))}`;
}
