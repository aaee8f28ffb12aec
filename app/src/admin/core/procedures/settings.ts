import { mutation, query } from "../../../core/rpc";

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

export interface SettingsOverview {
  auditMode?: boolean;
  agentEnabled?: boolean;
  customerServiceEnabled?: boolean;
  adsEnabled?: boolean;
  adsHomeEnabled?: boolean;
  adsDetailEnabled?: boolean;
  rows?: { key: string; value: string }[];
  cardLayout?: { group: string; keys: string[] }[];
}

export const PROXY_SCOPES = [
  "accsmarket",
  "buyaccs",
  "pet",
  "agent",
  "translate",
  "payment",
  "skill_import",
] as const;
export type ProxyScope = (typeof PROXY_SCOPES)[number];

export interface ProxyConfig {
  enabled: boolean;
  pool: string[];
  cooldownMs: number;
  maxFailures: number;
  cf1106MaxRetries: number;
  scopes: Partial<Record<ProxyScope, boolean>>;
  source?: string;
}

export interface AiProvider {
  id: number;
  name: string;
  baseURL: string;
  models: string[];
  format: "openai" | "anthropic";
  currency: string;
  priority: number;
  enabled: boolean;
  maxFailures: number;
  cooldownSeconds: number;
  apiKeyLength?: number;
}

export type AiProviderFields = Omit<AiProvider, "id" | "apiKeyLength"> & { apiKey?: string };

export interface ModuleConfig {
  groups?: { id: string; labelZh: string; labelEn: string; sources: string[] }[];
  providers?: { name: string; thinkable: boolean }[];
  config?: Record<string, { provider: string; thinking: "follow" | "on" | "off" }>;
}

type Toggle = { enabled: boolean };

/** Keyed by "category:subcategory"; both 1 means no restriction. */
export type MinOrderRules = Record<string, { min: number; step: number }>;

export interface DirectOpsConfig {
  directModeEnabled: boolean;
  healthCronEnabled: boolean;
  lowBalanceThresholdUsd: number;
  alertCooldownMs: number;
  selectBlockGraceMs: number;
}

export const settings = {
  getAll: query<void, SettingsOverview>("staff"),
  toggleAudit: mutation<Toggle, unknown>("staff"),
  toggleCustomerService: mutation<Toggle, unknown>("staff"),
  toggleAdsEnabled: mutation<Toggle, unknown>("staff"),
  toggleAdsHome: mutation<Toggle, unknown>("staff"),
  toggleAdsDetail: mutation<Toggle, unknown>("staff"),
  toggleAgent: mutation<Toggle, unknown>("staff"),
  set: mutation<{ key: string; value: string }, unknown>("staff"),
  delete: mutation<{ key: string }, unknown>("staff"),
  setCardLayout: mutation<{ cards: { group: string; keys: string[] }[] }, unknown>("staff"),
  getProxyConfig: query<void, ProxyConfig>("staff"),
  setProxyConfig: mutation<Omit<ProxyConfig, "source">, unknown>("staff"),
  getProviders: query<void, AiProvider[]>("staff"),
  addProvider: mutation<AiProviderFields, { id: number }>("staff"),
  updateProvider: mutation<({ id: number } & AiProviderFields) | { id: number; enabled: boolean }, unknown>(
    "staff",
  ),
  deleteProvider: mutation<{ id: number }, unknown>("staff"),
  reorderProviders: mutation<{ items: { id: number; priority: number }[] }, unknown>("staff"),
  getModuleConfig: query<void, ModuleConfig>("staff"),
  setModuleConfig: mutation<{ config: NonNullable<ModuleConfig["config"]> }, unknown>("staff"),
  getUsageStats: query<void, UsageStats>("staff"),
  getUsageCalendarSummary: query<{ year: number; month: number }, UsageCalendar>("staff"),
  getUsageDay: query<{ date: string }, UsageDay>("staff"),
  getUsageHistory: query<{ page: number; limit: number }, { logs?: UsageLog[]; total?: number }>("staff"),
  getUsageLogDetail: query<{ id: number }, { id: number; step_prompt?: string }>("staff"),
  getMinOrderRules: query<void, MinOrderRules>("staff"),
  setMinOrderRule: mutation<
    { category: string; subcategory: string; min: number; step: number },
    MinOrderRules
  >("staff"),
  getDirectOpsConfig: query<void, DirectOpsConfig>("staff"),
  setDirectOpsConfig: mutation<DirectOpsConfig, DirectOpsConfig>("staff"),
};

export interface TelegramIntegration {
  configured: boolean;
  botToken: string;
  webhookSecret: string;
  supportChatId: string;
  systemChatId: string;
  orderChatId: string;
}

export interface LarkIntegration {
  configured: boolean;
  appId: string;
  appSecret: string;
  verificationToken: string;
  encryptKey: string;
  supportChatId: string;
  systemChatId: string;
  orderChatId: string;
  adminOpenIds: string;
}

export interface SupportIntegrationConfig {
  telegram: TelegramIntegration;
  lark: LarkIntegration;
}

export type SupportIntegrationInput = {
  telegram: Omit<TelegramIntegration, "configured">;
  lark: Omit<LarkIntegration, "configured">;
};

export const supportIntegration = {
  getSupportIntegrationConfig: query<void, SupportIntegrationConfig>("staff"),
  setSupportIntegrationConfig: mutation<SupportIntegrationInput, SupportIntegrationConfig>("staff"),
};
