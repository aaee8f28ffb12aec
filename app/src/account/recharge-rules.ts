import type { PayOption, RechargeOrder } from "../core/rpc/procedures";
import {
  cryptoBlocked,
  cryptoPaymentInfoOf,
  rechargeMethodOf,
  type CryptoPaymentInfo,
  type RechargeMethod,
} from "../payments";

// The recharge form's rules and the payment a new recharge order asks for.

export const QUICK_AMOUNTS = [10, 50, 100, 200] as const;
export const INITIAL_AMOUNT_TEXT = "50";
export const INITIAL_METHOD: RechargeMethod = "wechat";
const AMOUNT_MAX_CHARS = 9;
/** How often a waiting recharge is checked, and a crypto one settled. */
export const RECHARGE_POLL_MS = 3000;
export const RECHARGE_SETTLE_PATH = "/api/recharge/settle";

/** Why a typed amount cannot be charged; null when it can. */
export type AmountProblem = "amountInvalid" | "amountNotPositive";

export interface AmountReading {
  /** Dollars to charge; 0 unless the text is a valid amount. */
  amount: number;
  problem: AmountProblem | null;
}

// Whole dollars and cents, nothing else: "-5" or "1e9" are refused, never
// turned into some other amount that would then be charged.
const AMOUNT_PATTERN = /^\d+(\.\d{1,2})?$/;

/** Reads the amount field as typed; an empty field is no amount and no problem yet. */
export function readAmount(text: string): AmountReading {
  const trimmed = text.trim();
  if (trimmed === "") return { amount: 0, problem: null };
  if (trimmed.length > AMOUNT_MAX_CHARS || !AMOUNT_PATTERN.test(trimmed)) {
    return { amount: 0, problem: "amountInvalid" };
  }
  const amount = Number(trimmed);
  return amount > 0 ? { amount, problem: null } : { amount: 0, problem: "amountNotPositive" };
}

/** A quick-amount chip is lit while the field holds exactly its number. */
export function isQuickAmountChosen(text: string, amount: number): boolean {
  return text === String(amount);
}

/** A currency's minimum in the hint: "$" and the whole dollar at or above it. */
export function minimumHintText(minUsd: number): string {
  return `$${Math.ceil(minUsd)}`;
}

export interface RechargeChoice {
  amount: number;
  method: RechargeMethod;
  options: readonly PayOption[];
  currency: string;
}

/** The submit button: a positive amount and, for crypto, a listed currency whose minimum is met. */
export function canSubmitRecharge({ amount, method, options, currency }: RechargeChoice): boolean {
  if (!(amount > 0)) return false;
  return method !== "crypto" || !cryptoBlocked(options, currency, amount);
}

export interface RechargePayment {
  orderId: string;
  /** The dialog's layout. */
  method: RechargeMethod;
  qrCodeUrl: string;
  payUrl: string | null;
  /** Yuan, for the WeChat layout. */
  priceCny: number;
  cryptoInfo: CryptoPaymentInfo | null;
}

/**
 * The dialog's content for a new recharge order. Each order replaces every
 * detail of the one before, so a stale QR code or address is never shown.
 */
export function rechargePaymentOf(
  order: RechargeOrder,
  chosen: { method: RechargeMethod; currency: string },
): RechargePayment {
  const cryptoInfo = order.qrcode_url ? null : cryptoPaymentInfoOf(order, chosen.currency);
  const amountCny = Number(order.amount_cny);
  const base = {
    orderId: String(order.order_id ?? ""),
    priceCny: Number.isFinite(amountCny) ? amountCny : 0,
  };
  if (order.qrcode_url) {
    return {
      ...base,
      method: "wechat",
      qrCodeUrl: order.qrcode_url,
      payUrl: order.pay_url || null,
      cryptoInfo: null,
    };
  }
  if (cryptoInfo) return { ...base, method: "crypto", qrCodeUrl: "", payUrl: null, cryptoInfo };
  // Neither: the dialog shows its placeholders in the layout of the method asked for.
  return {
    ...base,
    method: order.pay_method == null ? chosen.method : rechargeMethodOf(order.pay_method),
    qrCodeUrl: "",
    payUrl: null,
    cryptoInfo: null,
  };
}
