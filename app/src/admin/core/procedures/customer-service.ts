import { mutation, query } from "../../../core/rpc";

export type SupportSessionStatus = "waiting_human" | "human" | "ai" | "closed";

export interface SupportSessionItem {
  session_id: string;
  email?: string | null;
  email_verified?: boolean;
  status: SupportSessionStatus;
  last_active_at?: string;
  locale?: string;
  page_context?: unknown;
}

export type SupportRole = "user" | "assistant" | "agent" | "system";

export interface SupportMessage {
  id: number;
  role: SupportRole;
  content: string;
  imageUrl?: string | null;
  agentName?: string | null;
  createdAt: string;
}

export interface SupportFaq {
  id: number;
  category: string | null;
  question_zh: string;
  answer_zh: string;
  question_en: string;
  answer_en: string;
  sort_order: number;
  enabled: boolean;
}

export interface SupportFaqInput {
  id?: number;
  category: string | null;
  questionZh: string;
  answerZh: string;
  questionEn: string | null;
  answerEn: string | null;
  sortOrder: number;
  enabled: boolean;
}

export const customerService = {
  adminListSessions: query<
    { status?: SupportSessionStatus; limit: number },
    { items?: SupportSessionItem[] }
  >("staff"),
  adminGetSession: query<{ sessionId: string }, { session: SupportSessionItem; messages: SupportMessage[] }>(
    "staff",
  ),
  adminReply: mutation<{ sessionId: string; content: string; imageUrl?: string }, { ok: boolean }>("staff"),
  adminCloseSession: mutation<{ sessionId: string }, { ok: boolean }>("staff"),
  getAgentName: query<void, { name: string }>("staff"),
  setAgentName: mutation<{ name: string }, { name: string }>("staff"),
  listFaqsAdmin: query<void, SupportFaq[]>("staff"),
  upsertFaq: mutation<SupportFaqInput, { id: number }>("staff"),
  removeFaq: mutation<number, { ok: boolean }>("staff"),
  importRecommendedFaqs: mutation<void, { created: number; updated: number; removed: number }>("staff"),
};
