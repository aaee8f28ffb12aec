import { mutation, query } from "../procedure-table";

/** One entry of the recent purchases ticker (`orders.recent`), in the service's snake case. */
export interface RecentPurchase {
  email?: string | null;
  /** Quantity bought. */
  num: number;
  product: { title: string; title_en?: string | null };
}

/** What the service delivers for an order: "processing" while a supplier is still being asked. */
export type FulfillStatus = "processing" | "delivered" | "failed" | "refunded";

/** One order as `orders.byOrderId` returns it, in the service's snake case. */
export interface OrderRecord {
  order_id: string;
  product_id: number;
  num: number;
  email: string;
  /** Unit price; yuan for orders without `payment_usd`. */
  price: number;
  /** Dollars paid; 0 or absent for orders priced in yuan. */
  payment_usd?: number | null;
  /** 0 awaiting payment, 1 paid, 2 timed out. */
  status: number;
  /** The delivered credentials; empty, absent or "[]" while nothing is delivered. */
  kami?: string | null;
  /** Null when the order has no supplier fulfilment. */
  fulfill_status?: FulfillStatus | null;
  /** As stored: "微信" for WeChat Pay. */
  payment: string;
  created_at: Date | string;
  /** The product as ordered; older services leave it out. */
  product?: { title: string; title_en?: string | null; pay_type?: string | null } | null;
}

/** Input of `orders.create`; the members marked optional are left out where they do not apply. */
export interface CreateOrderInput {
  product_id: number;
  num: number;
  email: string;
  /** "crypto" or "微信". */
  payment: string;
  subcategory?: string;
  variantExternalId?: string | number;
  logicalVariantId?: string | number;
  /** The chosen `PayOption` value; crypto only. */
  payCurrency?: string;
  locale: string;
}

/** A new storefront order: a WeChat payment (`qrcode_url`) or a crypto one (`pay_address`). */
export interface CreatedOrder {
  order_id: string;
  /** WeChat Pay: the QR code image and the payment link it encodes. */
  qrcode_url?: string | null;
  pay_url?: string | null;
  /** Crypto: where and how much to transfer. */
  pay_address?: string | null;
  pay_amount?: number | null;
  pay_currency?: string | null;
  pay_network?: string | null;
  /** Memo or destination tag the transfer must carry. */
  payin_extra_id?: string | null;
  remaining_seconds?: number | null;
}

/** The payment an unpaid order still waits for (`orders.payment`): as created, with the time left. */
export interface OrderPayment extends CreatedOrder {
  order_id: string;
  /** As stored: "微信" or "crypto". */
  payment: string;
  /** Yuan a WeChat payment asks for. */
  amount_cny?: number | null;
  /** Dollars the order costs, when it is priced in dollars. */
  amount_usd?: number | null;
}

export const orders = {
  /** Input: how many purchases, as a bare number (the home page asks for 20). */
  recent: query<number, RecentPurchase[]>("public"),
  create: mutation<CreateOrderInput, CreatedOrder>("public"),
  /** Input: the order number as a bare text. A mutation, so every status check reaches the service. */
  byOrderId: mutation<string, OrderRecord | null>("public"),
  /** Input: the order number as a bare text; null once nothing is left to pay. */
  payment: mutation<string, OrderPayment | null>("public"),
};
