import { formatUsd } from "../core/money";
import type { OrderPayment } from "../core/rpc/procedures";
import { paymentMethodOf, type CryptoPaymentInfo, type PriceConversion } from "../payments";
import { paymentDetailsOf } from "./place-order";

/** What the payment dialog shows for an order paid after its first dialog was closed. */
export interface ResumedPayment {
  method: "wechat" | "crypto";
  priceCny: number;
  /** The crypto line's amount: dollars, which crypto payments are quoted in. */
  priceText: string | undefined;
  conversion: PriceConversion | undefined;
  qrCodeUrl: string;
  payUrl: string | null;
  cryptoInfo: CryptoPaymentInfo | null;
}

const amount = (value: number | null | undefined) =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

export function resumedPaymentOf(answer: OrderPayment): ResumedPayment {
  const method = paymentMethodOf(answer.payment) === "crypto" ? "crypto" : "wechat";
  const usd = amount(answer.amount_usd);
  const cny = amount(answer.amount_cny);
  return {
    method,
    priceCny: cny,
    priceText: usd > 0 ? formatUsd(usd) : undefined,
    conversion: method === "wechat" && usd > 0 ? { usd, cny } : undefined,
    ...paymentDetailsOf(answer, answer.pay_currency ?? ""),
  };
}
