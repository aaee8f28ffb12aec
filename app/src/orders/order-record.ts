import { formatUsd, formatYuan } from "../core/money";
import type { FulfillStatus, OrderListItem, OrderRecord } from "../core/rpc/procedures";

// One order as the screens show it, whether it came from `orders.byOrderId`
// (snake case, product looked up separately) or from the customer's list
// (camel case, product included), and the rules derived from it.

export type DisplayStatus = "completed" | "processing" | "failed" | "refunded" | "pending";

export interface OrderProduct {
  title: string;
  title_en: string;
  pay_type: string;
}

export interface OrderView {
  orderId: string;
  quantity: number;
  email: string;
  price: number;
  paymentUsd: number;
  status: number;
  /** The delivered credentials (`kami` on the wire); "" while none are delivered. */
  credentials: string;
  fulfillStatus: FulfillStatus | null;
  payment: string;
  createdAt: Date | string | null;
  product: OrderProduct;
}

/** The members that change while an order is being fulfilled. */
export type DeliveryState = Pick<OrderView, "status" | "credentials" | "fulfillStatus">;

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function orderProductOf(
  product: { title?: string | null; title_en?: string | null; pay_type?: string | null } | null | undefined,
): OrderProduct {
  return {
    title: text(product?.title),
    title_en: text(product?.title_en),
    pay_type: text(product?.pay_type),
  };
}

function fulfillStatusOf(value: unknown): FulfillStatus | null {
  return value === "processing" || value === "delivered" || value === "failed" || value === "refunded"
    ? value
    : null;
}

export function deliveryStateOf(
  record: Pick<OrderRecord, "status" | "kami" | "fulfill_status">,
): DeliveryState {
  return {
    status: Number(record.status),
    credentials: text(record.kami),
    fulfillStatus: fulfillStatusOf(record.fulfill_status),
  };
}

export function orderViewOfRecord(record: OrderRecord, product: OrderView["product"]): OrderView {
  return {
    orderId: text(record.order_id),
    quantity: number(record.num),
    email: text(record.email),
    price: number(record.price),
    paymentUsd: number(record.payment_usd),
    payment: text(record.payment),
    createdAt: record.created_at ?? null,
    product,
    ...deliveryStateOf(record),
  };
}

export function orderViewOfListItem(item: OrderListItem): OrderView {
  return {
    orderId: text(item.order_id),
    quantity: number(item.num),
    email: text(item.email),
    price: number(item.price),
    paymentUsd: number(item.paymentUsd),
    payment: text(item.payment),
    createdAt: item.createdAt ?? null,
    product: orderProductOf(item.product),
    ...deliveryStateOf(item),
  };
}

/** Credentials count as delivered unless empty, blank or the empty list "[]". */
export function hasCredentials(credentials: string | null | undefined): boolean {
  const trimmed = (credentials ?? "").trim();
  return trimmed !== "" && trimmed !== "[]";
}

/** Delivered credentials win over everything; a timed-out order shows as pending. */
export function displayStatusOf(order: DeliveryState): DisplayStatus {
  if (hasCredentials(order.credentials)) return "completed";
  if (order.fulfillStatus === "processing") return "processing";
  if (order.fulfillStatus === "failed") return "failed";
  if (order.fulfillStatus === "refunded") return "refunded";
  if (order.status === 1) return "completed";
  return "pending";
}

/** Dollars when the order was paid in dollars, else unit price × quantity in yuan. */
export function orderTotalText(order: Pick<OrderView, "paymentUsd" | "price" | "quantity">): string {
  return order.paymentUsd > 0 ? formatUsd(order.paymentUsd) : formatYuan(order.price * order.quantity);
}

/** The Chinese title in zh, the English one elsewhere, each falling back to the other. */
export function orderTitle(locale: string, product: Pick<OrderProduct, "title" | "title_en">): string {
  return locale === "zh" ? product.title || product.title_en : product.title_en || product.title;
}

/** Where the detail page of an order, or of an e-mail's latest orders, lives. */
export function orderDetailPath(orderId: string): string {
  return `/orders/detail?order_id=${encodeURIComponent(orderId)}`;
}

export function emailOrdersPath(email: string): string {
  return `/orders/detail?email=${encodeURIComponent(email)}`;
}

/** Stored wire values shown through a label of the interface's language; unknown ones as stored. */
export function paymentLabelKey(
  payment: string,
): "paymentWechat" | "paymentCrypto" | "paymentBalance" | null {
  if (payment === "微信") return "paymentWechat";
  if (payment === "crypto" || payment.startsWith("USDT")) return "paymentCrypto";
  return payment === "余额" ? "paymentBalance" : null;
}

export function payTypeLabelKey(payType: string): "payTypeAuto" | null {
  return payType === "自动发货" ? "payTypeAuto" : null;
}
