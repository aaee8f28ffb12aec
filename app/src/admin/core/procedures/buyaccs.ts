import { mutation, query } from "../../../core/rpc";

export interface BuyAccsConfig {
  configured: boolean;
  apiKeyMasked: string;
  apiKeySource: "db" | "env";
  lowBalanceThresholdUsd: number;
  syncEnabled?: boolean;
  balancePageUrl?: string;
}

/** Exactly one change per call. */
export type BuyAccsConfigChange =
  { lowBalanceThresholdUsd: number } | { apiKey: string } | { clearApiKey: true } | { syncEnabled: boolean };

export const buyaccsSettings = {
  getBuyaccsConfig: query<void, BuyAccsConfig>("staff"),
  setBuyaccsConfig: mutation<BuyAccsConfigChange, { ok: boolean }>("staff"),
};
