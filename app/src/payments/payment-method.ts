// How a buyer pays: one name per method inside the app. The service spells
// the methods differently in each call, so the wire values are mapped here
// and nowhere else.

export type PaymentMethod = "balance" | "wechat" | "alipay" | "crypto";
export type FiatMethod = Extract<PaymentMethod, "wechat" | "alipay">;

/** Prices are shown in yuan while a fiat method is chosen, in dollars otherwise. */
export function isFiatMethod(method: PaymentMethod): method is FiatMethod {
  return method === "wechat" || method === "alipay";
}

/** `payment` of `orders.create` and of the order records ("余额" for balance orders). */
export const ORDER_PAYMENT = { wechat: "微信", crypto: "crypto" } as const;

/** The method an order record's `payment` names ("USDT…" counts as crypto); null for any other text. */
export function paymentMethodOf(payment: string): PaymentMethod | null {
  if (payment === ORDER_PAYMENT.wechat) return "wechat";
  if (payment === ORDER_PAYMENT.crypto || payment.startsWith("USDT")) return "crypto";
  return payment === "余额" ? "balance" : null;
}

/** The methods a recharge offers, and their `payMethod` / `pay_method` on the wire. */
export type RechargeMethod = Extract<PaymentMethod, "wechat" | "crypto">;
export const RECHARGE_PAY_METHOD = { wechat: "weixin", crypto: "nowpayments" } as const;

/** The method a recharge order's `pay_method` names. */
export function rechargeMethodOf(payMethod: string): RechargeMethod {
  return payMethod === RECHARGE_PAY_METHOD.crypto ? "crypto" : "wechat";
}

/** Which product form an order comes from; each offers its own methods. */
export type OrderForm = "base" | "legacy" | "supplier";

export const INITIAL_PAYMENT_METHOD: Readonly<Record<OrderForm, PaymentMethod>> = {
  base: "balance",
  legacy: "wechat",
  supplier: "crypto",
};

/** The instant supplier's payment systems, in display order; the first is the initial choice. */
export const SUPPLIER_PAYMENT_SYSTEMS = [
  { code: "109", label: "LTC", glyph: "Ł" },
  { code: "111", label: "BTC", glyph: "₿" },
  { code: "110", label: "ETH", glyph: "Ξ" },
  { code: "104", label: "USDT TRC20", glyph: "₮" },
  { code: "102", label: "USDT ERC20", glyph: "₮" },
  { code: "105", label: "BNB", glyph: "B" },
  { code: "106", label: "TRX", glyph: "T" },
] as const;

export type SupplierPaymentSystem = (typeof SUPPLIER_PAYMENT_SYSTEMS)[number]["code"];
