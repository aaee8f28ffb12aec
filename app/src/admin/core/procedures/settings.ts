import { query } from "../../../core/rpc";

export interface CurrencyCost {
  currency: string;
  totalCost: number;
  dayCost: number;
}

export interface ProviderUsage {
  provider: string;
  providerType?: string;
  metricType?: string;
  balance?: { total?: string; currency?: string };
  usage5h?: { percent?: number; used?: number; total?: number; windowEnd?: string; weeklyEnd?: string };
  local?: { calls?: number; tokens?: number };
  error?: string;
}

export interface UsageStats {
  totalCalls?: number;
  totalTokens?: number;
  cacheReadTokens?: number;
  totalCost?: number;
  costByCurrency?: CurrencyCost[];
  providerUsage?: ProviderUsage[];
  sourceBreakdown?: { source: string; calls: number; tokens: number; cost: number }[];
  countryBreakdown?: { country: string; calls: number }[];
}

export interface UsageCalendar {
  days?: { date: string; totalCalls: number }[];
  hours?: {
    hour: string;
    inputTokens: number;
    outputTokens: number;
    cacheReadTokens: number;
    cost: number;
  }[];
  hoursBySource?: { hour: string; source: string; totalTokens: number }[];
}

export interface UsageDay {
  totalCalls?: number;
  successCalls?: number;
  cost?: number;
  totalTokens?: number;
  cacheReadTokens?: number;
  cacheWriteTokens?: number;
  costByCurrency?: { currency: string; cost: number }[];
}

export interface UsageLog {
  id: number;
  run_id?: string | null;
  task?: string | null;
  source?: string | null;
  /** 0 running, 1 success, 2 error. */
  status: number;
  created_at: number;
  source_ip?: string | null;
  source_country?: string | null;
  model?: string | null;
  steps?: number;
  input_tokens?: number;
  output_tokens?: number;
  total_tokens?: number;
  duration_ms?: number;
  first_token_ms?: number | null;
  cost?: number;
  currency?: string;
}

export const settings = {
  getUsageStats: query<void, UsageStats>("staff"),
  getUsageCalendarSummary: query<{ year: number; month: number }, UsageCalendar>("staff"),
  getUsageDay: query<{ date: string }, UsageDay>("staff"),
  getUsageHistory: query<{ page: number; limit: number }, { logs?: UsageLog[]; total?: number }>("staff"),
  getUsageLogDetail: query<{ id: number }, { id: number; step_prompt?: string }>("staff"),
};
