import type { ProductType, ProductVariant } from "../../core/rpc";
import { isValidEmail } from "../../shared/customer-email";
import { isFiatMethod, type PaymentMethod } from "../../payments";
import {
  isBatchRule,
  isSupplierUnavailable,
  isValidQuantity,
  maxOrderableOf,
  QUANTITY_PATTERN,
  quantityRuleOf,
  readWholeNumber,
  type QuantityRule,
} from "./purchase-rules";

// The submit checks of the three purchase forms. Each runs its checks in a
// fixed order and stops at the first that fails, so the buyer sees exactly one
// message.

/** A text of the `buy` namespace with its arguments. */
export interface BuyMessage {
  key: string;
  values?: Record<string, number>;
}

export type PurchaseCheck =
  /** The chosen method is not offered yet; placement shows its toast. */
  | { outcome: "comingSoon" }
  | { outcome: "refused"; message: BuyMessage }
  | { outcome: "accepted"; quantity: number };

const refused = (key: string, values?: Record<string, number>): PurchaseCheck => ({
  outcome: "refused",
  message: values ? { key, values } : { key },
});

/** The message for a quantity that breaks the type's rule. */
export function quantityMessage(rule: QuantityRule): BuyMessage {
  return isBatchRule(rule)
    ? { key: "errorMinOrder", values: { min: rule.min, step: rule.step } }
    : { key: "errorInvalidQuantity" };
}

/** The e-mail only matters for visitors: a logged-in customer's account e-mail is used. */
function emailMissing(email: string, loggedIn: boolean): boolean {
  return !loggedIn && !isValidEmail(email);
}

export interface BaseOrderEntry {
  method: PaymentMethod;
  type: ProductType | undefined;
  variant: ProductVariant | undefined;
  quantity: string;
  email: string;
  loggedIn: boolean;
}

export function checkBaseOrder(entry: BaseOrderEntry): PurchaseCheck {
  const { method, type, variant, quantity } = entry;
  if (method === "alipay") return { outcome: "comingSoon" };
  if (!type || !variant) return refused("errorSelectVariant");
  const rule = quantityRuleOf(type);

  // Balance orders are placed for the account (placement asks visitors to log in)
  // and are limited by the stock, not by what a supplier can deliver right now.
  if (method === "balance") {
    if (!isValidQuantity(quantity, rule)) return { outcome: "refused", message: quantityMessage(rule) };
    if (Number(quantity) > variant.stock) return refused("errorOutOfStock");
    return { outcome: "accepted", quantity: Number(quantity) };
  }

  if (emailMissing(entry.email, entry.loggedIn)) return refused("errorInvalidEmail");
  if (isSupplierUnavailable(variant)) return refused("errorSupplierUnavailable");
  if (!isValidQuantity(quantity, rule)) return { outcome: "refused", message: quantityMessage(rule) };
  if (Number(quantity) > maxOrderableOf(variant)) return refused("errorOutOfStock");
  return { outcome: "accepted", quantity: Number(quantity) };
}

/** The most units one legacy order may take. */
export const LEGACY_MAX_QUANTITY = 20;

export interface LegacyOrderEntry {
  method: PaymentMethod;
  quantity: string;
  email: string;
  loggedIn: boolean;
  /** Units in stock; 0 while the item has not loaded. */
  stock: number;
}

export function checkLegacyOrder(entry: LegacyOrderEntry): PurchaseCheck {
  if (emailMissing(entry.email, entry.loggedIn)) return refused("errorInvalidEmail");
  if (entry.method === "alipay") return { outcome: "comingSoon" };
  const valid = QUANTITY_PATTERN.test(entry.quantity);
  const quantity = valid ? Number(entry.quantity) : 0;
  if (valid && quantity > entry.stock) return refused("errorOutOfStock");
  if (!valid || quantity > LEGACY_MAX_QUANTITY) return refused("errorInvalidQuantity");
  return { outcome: "accepted", quantity };
}

export interface SupplierOrderEntry {
  method: PaymentMethod;
  quantity: string;
  email: string;
  loggedIn: boolean;
  /** 0 while the item has not loaded. */
  totalStock: number;
}

export function checkSupplierOrder(entry: SupplierOrderEntry): PurchaseCheck {
  if (isFiatMethod(entry.method)) return { outcome: "comingSoon" };
  if (emailMissing(entry.email, entry.loggedIn)) return refused("errorInvalidEmail");
  const quantity = readWholeNumber(entry.quantity);
  if (quantity === null || quantity < 1 || quantity > entry.totalStock) return refused("errorOutOfStock");
  return { outcome: "accepted", quantity };
}
