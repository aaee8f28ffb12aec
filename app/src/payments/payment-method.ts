// The payment methods a product page can choose. An order paid by WeChat Pay
// carries "微信" in its `payment` field, so the values are the wire values.

export const WECHAT_PAY = "微信";
export const ALIPAY = "支付宝";

export type FiatMethod = typeof WECHAT_PAY | typeof ALIPAY;
export type PaymentMethod = "balance" | FiatMethod | "crypto";

/** Prices are shown in yuan while a fiat method is chosen, in dollars otherwise. */
export function isFiatMethod(method: PaymentMethod): method is FiatMethod {
  return method === WECHAT_PAY || method === ALIPAY;
}

/** Which product form an order comes from; each offers its own methods. */
export type OrderForm = "base" | "legacy" | "supplier";

export const INITIAL_PAYMENT_METHOD: Readonly<Record<OrderForm, PaymentMethod>> = {
  base: "balance",
  legacy: WECHAT_PAY,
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
