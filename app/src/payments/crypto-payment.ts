import type { PaymentMethod } from "./payment-method";

// The crypto transfer a buyer has to make, as the payment dialog shows it.

export interface CryptoPaymentInfo {
  /** The amount of the currency to transfer. */
  amount: number;
  address: string;
  /** The provider's currency code ("usdttrc20"). */
  currency: string;
  network?: string;
  /** A memo or destination tag the transfer must carry. */
  memo?: string;
  remainingSeconds: number;
}

/** How long a crypto payment stays open when the service does not say. */
export const DEFAULT_REMAINING_SECONDS = 1200;

/** The crypto members of an order or recharge answer. */
export interface CryptoPaymentAnswer {
  pay_address?: string | null;
  pay_amount?: number | string | null;
  pay_currency?: string | null;
  pay_network?: string | null;
  payin_extra_id?: string | null;
  remaining_seconds?: number | null;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

/** The transfer described by an answer with `pay_address`; null for any other answer. */
export function cryptoPaymentInfoOf(
  answer: CryptoPaymentAnswer,
  chosenCurrency: string,
): CryptoPaymentInfo | null {
  const address = text(answer.pay_address);
  if (!address) return null;
  const amount = Number(answer.pay_amount);
  const seconds = answer.remaining_seconds;
  return {
    amount: Number.isFinite(amount) && amount > 0 ? amount : 0,
    address,
    currency: text(answer.pay_currency) ?? chosenCurrency,
    network: text(answer.pay_network),
    memo: text(answer.payin_extra_id),
    remainingSeconds:
      typeof seconds === "number" && Number.isFinite(seconds) && seconds >= 0
        ? Math.floor(seconds)
        : DEFAULT_REMAINING_SECONDS,
  };
}

/** A number as plain decimal text, never in exponent form (1e-7 is "0.0000001"). */
export function decimalText(amount: number): string {
  const plain = String(amount);
  const exponent = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(plain);
  if (!exponent) return plain;
  const [, sign, whole, fraction = "", power] = exponent;
  // Move the point through the digits themselves, so no rounding creeps in.
  const digits = whole! + fraction;
  const point = whole!.length + Number(power);
  const shifted =
    point <= 0
      ? `0.${"0".repeat(-point)}${digits}`
      : point >= digits.length
        ? digits + "0".repeat(point - digits.length)
        : `${digits.slice(0, point)}.${digits.slice(point)}`;
  return sign + shifted;
}

/** Crypto payments get the transfer layout; everything else is WeChat Pay. */
export function usesCryptoLayout(
  payment: PaymentMethod,
  cryptoInfo: CryptoPaymentInfo | null | undefined,
): boolean {
  return payment === "crypto" || !!cryptoInfo;
}
