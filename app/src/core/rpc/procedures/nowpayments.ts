import { query } from "../procedure-table";

/** A crypto currency the payment provider accepts (`nowpayments.payOptions`). */
export interface PayOption {
  /** The provider's currency code, sent as `payCurrency` ("usdttrc20"). */
  value: string;
  label: string;
  network?: string | null;
  icon: string;
  /** Smallest amount in US dollars the currency accepts. */
  minUsd: number;
  logoUrl?: string | null;
}

export const nowpayments = {
  payOptions: query<void, PayOption[]>("public"),
};
