import { roundCents } from "../core/money";
import type { CreatedOrder, CreateOrderInput } from "../core/rpc/procedures";
import type { AttemptKeys } from "../core/attempt-keys";
import { postJson, type JsonReply } from "../core/http";
import type { BaseOrderIntent, LegacyOrderIntent, SupplierOrderIntent } from "./order-intent";
import { cryptoPaymentInfoOf, ORDER_PAYMENT, type CryptoPaymentInfo, type PaymentMethod } from "../payments";

// What each way of placing an order sends and how its answer is read. The
// screens' sequencing lives in use-order-placement; everything here runs
// without a page.

export type StorefrontIntent = BaseOrderIntent | LegacyOrderIntent;

/** An id counts as given unless it is null, undefined or empty. */
export const present = (value: string | number | null | undefined): value is string | number =>
  value !== null && value !== undefined && value !== "";

/** `orders.create` input: crypto orders name their currency, WeChat orders carry "微信". */
export function createOrderInput(
  intent: StorefrontIntent,
  method: PaymentMethod,
  payCurrency: string,
): CreateOrderInput {
  const common = { product_id: intent.productId, num: intent.quantity, email: intent.email };
  if (intent.form === "legacy") return { ...common, payment: ORDER_PAYMENT.wechat, locale: intent.locale };
  const crypto = method === "crypto";
  return {
    ...common,
    payment: crypto ? ORDER_PAYMENT.crypto : ORDER_PAYMENT.wechat,
    subcategory: intent.productType,
    variantExternalId: intent.variantExternalId,
    ...(present(intent.logicalVariantId) && { logicalVariantId: intent.logicalVariantId }),
    ...(crypto && { payCurrency }),
    locale: intent.locale,
  };
}

/** The amount in yuan the payment dialog shows. */
export function dialogPriceYuan(intent: StorefrontIntent): number {
  if (intent.form === "legacy") return roundCents(intent.unitPrice * intent.quantity);
  return roundCents(roundCents(intent.unitPrice * intent.quantity) * intent.rate);
}

export interface PaymentDetails {
  qrCodeUrl: string;
  payUrl: string | null;
  cryptoInfo: CryptoPaymentInfo | null;
}

export const NO_PAYMENT_DETAILS: PaymentDetails = { qrCodeUrl: "", payUrl: null, cryptoInfo: null };

/** A WeChat answer has `qrcode_url`; a crypto one `pay_address`. Anything else leaves the dialog waiting. */
export function paymentDetailsOf(answer: CreatedOrder, payCurrency: string): PaymentDetails {
  if (answer.qrcode_url) {
    return { qrCodeUrl: answer.qrcode_url, payUrl: answer.pay_url || null, cryptoInfo: null };
  }
  return { ...NO_PAYMENT_DETAILS, cryptoInfo: cryptoPaymentInfoOf(answer, payCurrency) };
}

/** Asks the service to refresh a direct-sourced variant's supplier offers; waited for, never fails. */
export async function refreshPartnerOffers(variantExternalId: string | number): Promise<void> {
  try {
    await postJson("/api/accsmarket/products/partners", { productId: variantExternalId });
  } catch {
    // Placement goes on with the offers the service has.
  }
}

/** Asks the service to check a WeChat payment now; the answer does not matter. */
export async function settleWechatOrder(orderId: string, signal?: AbortSignal): Promise<void> {
  try {
    await postJson("/api/orders/settle-wx", { orderId }, { signal });
  } catch {
    // The next status check follows anyway.
  }
}

export function balanceOrderBody(intent: BaseOrderIntent, sessionToken: string) {
  return {
    sessionToken,
    productId: intent.productId,
    num: intent.quantity,
    subcategory: intent.productType,
    variantExternalId: intent.variantExternalId,
    ...(present(intent.logicalVariantId) && { logicalVariantId: intent.logicalVariantId }),
    locale: intent.locale,
  };
}

export type BalanceOutcome =
  | { kind: "placed"; orderId: string; processing: boolean }
  | { kind: "insufficientBalance" }
  | { kind: "unauthorized" }
  /** `message` is the service's text, or null for the fixed fallback. */
  | { kind: "failed"; message: string | null };

const nonEmptyText = (value: unknown): string | null =>
  typeof value === "string" && value.trim() !== "" ? value : null;

export function readBalanceReply(reply: JsonReply): BalanceOutcome {
  const body = reply.body ?? {};
  if (reply.ok) {
    const orderId =
      nonEmptyText(body.order_id) ?? (typeof body.order_id === "number" ? String(body.order_id) : null);
    // Without an order number there is nothing to open; do not report it as paid.
    if (!orderId) return { kind: "failed", message: null };
    return { kind: "placed", orderId, processing: body.processing === true };
  }
  if (body.code === "insufficient_balance") return { kind: "insufficientBalance" };
  if (body.code === "unauthorized") return { kind: "unauthorized" };
  return { kind: "failed", message: nonEmptyText(body.error) };
}

/**
 * Places a balance order; a request that fails on the way counts as failed
 * and keeps its attempt's key, so pressing again cannot buy twice.
 */
export async function placeBalanceOrder(
  intent: BaseOrderIntent,
  sessionToken: string,
  keys: AttemptKeys,
): Promise<BalanceOutcome> {
  const body = balanceOrderBody(intent, sessionToken);
  // A new session token is still the same purchase.
  const idempotencyKey = keys.keyFor({ ...body, sessionToken: null });
  let reply: JsonReply;
  try {
    reply = await postJson("/api/orders/balance", body, { idempotencyKey });
  } catch {
    return { kind: "failed", message: null };
  }
  keys.answered();
  return readBalanceReply(reply);
}

export function supplierOrderBody(intent: SupplierOrderIntent) {
  return {
    productId: intent.productId,
    quantity: intent.quantity,
    email: intent.email,
    paymentSystem: intent.paymentSystem,
    locale: intent.locale,
  };
}

export interface SupplierOrder {
  orderId: string;
  /** The supplier's payment page; always http or https. */
  paymentUrl: string;
}

export type SupplierOutcome =
  | { kind: "created"; order: SupplierOrder }
  /** `message` is the service's text, or null for the fixed fallback. */
  | { kind: "refused"; message: string | null }
  /** The request failed or the answer was no JSON. */
  | { kind: "networkError" };

function webAddress(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    const url = new URL(value);
    return url.protocol === "https:" || url.protocol === "http:" ? url.href : null;
  } catch {
    return null;
  }
}

export function readSupplierReply(reply: JsonReply): SupplierOutcome {
  if (!reply.body) return { kind: "networkError" };
  const body = reply.body;
  if (!reply.ok) return { kind: "refused", message: nonEmptyText(body.error) ?? nonEmptyText(body.message) };
  // The buyer is sent to this address; anything but a web page is refused rather than opened.
  const paymentUrl = webAddress(body.paymentUrl);
  if (!paymentUrl) return { kind: "refused", message: null };
  const orderId = body.orderId;
  return {
    kind: "created",
    order: {
      orderId: typeof orderId === "string" || typeof orderId === "number" ? String(orderId) : "",
      paymentUrl,
    },
  };
}

export async function placeSupplierOrder(intent: SupplierOrderIntent): Promise<SupplierOutcome> {
  try {
    return readSupplierReply(await postJson("/api/accsmarket/order", supplierOrderBody(intent)));
  } catch {
    return { kind: "networkError" };
  }
}
