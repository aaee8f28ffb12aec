import type { Locale } from "../core/i18n";
import type { ChatLocale, ChatMessage, ChatStatus, SupportFaq } from "../core/rpc/procedures";

export const POLL_OPEN_MS = 3000;
export const POLL_CLOSED_MS = 30_000;
export const FAQ_FRESH_MS = 300_000;
export const FAQ_OFFERED = 6;
export const PANEL_EXIT_MS = 240;
export const IMAGE_MAX_BYTES = 5 * 1024 * 1024;
/** The service refuses longer messages (characters as code points). */
export const MESSAGE_MAX_CHARS = 4000;
/** From here on the composer shows how much is left. */
export const MESSAGE_COUNTER_FROM = 3600;
/** The handover reason the service records when the assistant asked for a human. */
export const ASSISTANT_HANDOFF_REASON = "AI 自动转接";

/** Milliseconds between polls; null: no polling (closed panel of a closed conversation). */
export function pollInterval(panelOpen: boolean, status: ChatStatus): number | null {
  if (panelOpen) return POLL_OPEN_MS;
  return status === "closed" ? null : POLL_CLOSED_MS;
}

const STATUSES: readonly ChatStatus[] = ["ai", "waiting_human", "human", "closed"];

/** A status this client does not know counts as the initial one. */
export function chatStatus(value: unknown): ChatStatus {
  return STATUSES.includes(value as ChatStatus) ? (value as ChatStatus) : "ai";
}

export function chatLocale(locale: Locale | string): ChatLocale {
  return locale === "zh" ? "zh" : "en";
}

export function highestMessageId(messages: readonly ChatMessage[]): number {
  return messages.reduce((highest, message) => Math.max(highest, message.id), 0);
}

/** Replies the buyer has not seen: anything not their own, above the seen mark. */
export function unreadCount(messages: readonly ChatMessage[], seenId: number): number {
  return messages.filter((message) => message.role !== "user" && message.id > seenId).length;
}

/** The badge text; empty when there is nothing unread. */
export function badgeText(count: number): string {
  if (count <= 0) return "";
  return count > 9 ? "9+" : String(count);
}

export type ReadReceipt = "read" | "delivered";

/** While an agent is involved, the buyer's latest message shows whether the agent has read it. */
export function readReceipt(
  messages: readonly ChatMessage[],
  status: ChatStatus,
  agentReadUntilId: number | null,
): { messageId: number; receipt: ReadReceipt } | null {
  if (status !== "human" && status !== "waiting_human") return null;
  let latest: ChatMessage | undefined;
  for (const message of messages) {
    if (message.role === "user" && (!latest || message.id > latest.id)) latest = message;
  }
  if (!latest) return null;
  const read = agentReadUntilId !== null && latest.id <= agentReadUntilId;
  return { messageId: latest.id, receipt: read ? "read" : "delivered" };
}

/** The service no longer knows the session: a new one has to be created. */
export function isChatSessionNotFound(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const data = (error as { data?: unknown }).data;
  if (typeof data === "object" && data !== null && (data as { code?: unknown }).code === "NOT_FOUND")
    return true;
  const message = (error as { message?: unknown }).message;
  return typeof message === "string" && message.includes("会话不存在");
}

export type ImageProblem = "imageInvalid" | "imageTooLarge";

/** The text key of what is wrong with a file, or null when it may be uploaded. */
export function imageProblem(file: { type: string; size: number }): ImageProblem | null {
  if (!file.type.startsWith("image/")) return "imageInvalid";
  if (file.size > IMAGE_MAX_BYTES) return "imageTooLarge";
  return null;
}

/** Question buttons: only at the start of an assistant conversation, never one twice. */
export function offeredFaqs(
  faqs: readonly SupportFaq[],
  tapped: ReadonlySet<number>,
  status: ChatStatus,
  serviceMessageCount: number,
): SupportFaq[] {
  if (status !== "ai" || serviceMessageCount > 0) return [];
  return faqs.slice(0, FAQ_OFFERED).filter((faq) => !tapped.has(faq.id));
}

/** A tapped question and its answer as local messages, numbered down from -1. */
export function faqExchange(faq: SupportFaq, localCount: number, now: Date): [ChatMessage, ChatMessage] {
  const createdAt = now.toISOString();
  return [
    { id: -(localCount + 1), role: "user", content: faq.question, createdAt },
    { id: -(localCount + 2), role: "assistant", content: faq.answer, createdAt },
  ];
}

/** What the composer says about the draft's length: nothing, a counter, or that it cannot be sent. */
export function draftLength(draft: string): { count: number; counter: boolean; tooLong: boolean } {
  const count = [...draft.trim()].length;
  return { count, counter: count >= MESSAGE_COUNTER_FROM, tooLong: count > MESSAGE_MAX_CHARS };
}

/** The first image among dropped or chosen files. */
export function firstImage(files: Iterable<File> | ArrayLike<File> | null | undefined): File | null {
  return Array.from(files ?? []).find((file) => file.type.startsWith("image/")) ?? null;
}
