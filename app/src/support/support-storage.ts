import { readStored, writeStored } from "../core/local-storage";

// The chat's entries in local storage.

export const CHAT_SESSION_ID_KEY = "morvik:support:sid";
export const SEEN_ID_KEY = "morvik:support:seen";

export function readStoredChatSessionId(): string | null {
  return readStored(CHAT_SESSION_ID_KEY) || null;
}

/** null removes the entry. */
export function storeChatSessionId(sessionId: string | null): void {
  writeStored(CHAT_SESSION_ID_KEY, sessionId);
}

/** The highest message id the buyer has seen; 0 when none is stored or the value is not a positive number. */
export function readSeenId(): number {
  const seen = Number(readStored(SEEN_ID_KEY));
  return Number.isFinite(seen) && seen > 0 ? seen : 0;
}

export function storeSeenId(seenId: number): void {
  writeStored(SEEN_ID_KEY, String(seenId));
}
