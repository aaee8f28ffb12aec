import { mutation, query } from "../procedure-table";

/** Who speaks in the support chat. */
export type ChatRole = "user" | "assistant" | "agent" | "system";

/** "ai" first; "waiting_human" after a handover until an agent answers ("human"). */
export type ChatStatus = "ai" | "waiting_human" | "human" | "closed";

/** A support chat message; ids increase with time. */
export interface ChatMessage {
  id: number;
  role: ChatRole;
  /** May hold emoticon codes ("[微笑]") and mention marks. */
  content: string;
  /** ISO 8601. */
  createdAt: string;
  /** Absolute, or a path under the service origin. */
  imageUrl?: string | null;
  /** Role "agent" only. */
  agentName?: string | null;
}

export interface ChatSessionAnswer {
  sessionId: string;
  messages: ChatMessage[];
  status: ChatStatus;
}

export interface ChatPollAnswer {
  /** The session's whole list, oldest first. */
  messages: ChatMessage[];
  status: ChatStatus;
  /** Highest buyer message id an agent has read. */
  agentReadUntilId?: number | null;
}

export interface SupportFaq {
  id: number;
  question: string;
  answer: string;
}

/** The chat's language: "zh" in the Chinese interface, "en" in every other. */
export type ChatLocale = "zh" | "en";

export const customerService = {
  /**
   * Creates a chat session, or continues `sessionId` when the service still
   * knows it. `sessionToken` (logged-in customers, optional) proves that
   * `email` is the customer's own.
   */
  ensureSession: mutation<
    {
      sessionId?: string;
      email?: string;
      locale: ChatLocale;
      pageContext?: { path: string };
      sessionToken?: string;
    },
    ChatSessionAnswer
  >("public"),
  /** An unknown session fails with `data.code` "NOT_FOUND". */
  poll: query<{ sessionId: string; sinceId: number }, ChatPollAnswer>("public"),
  sendMessage: mutation<{ sessionId: string; content: string; imageUrl?: string }, { status: ChatStatus }>(
    "public",
  ),
  /** `reason` "AI 自动转接" when the assistant asked for the handover; absent when the buyer did. */
  handoff: mutation<{ sessionId: string; reason?: string }, unknown>("public"),
  /** `email`: where the code went (absent when the service does not say). */
  requestEmailCode: mutation<{ sessionId: string }, { email?: string | null }>("public"),
  /** Fails when neither the order number nor the code matches. */
  verifyEmail: mutation<
    { sessionId: string; orderId: string } | { sessionId: string; code: string },
    unknown
  >("public"),
  listFaqs: query<{ locale: ChatLocale }, SupportFaq[]>("public"),
};
