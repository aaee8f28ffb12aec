// The chat's entries in local storage. Storage may be unavailable; then
// nothing is kept and nothing fails.

export const CHAT_SESSION_ID_KEY = "morvik:support:sid";
export const SEEN_ID_KEY = "morvik:support:seen";

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Nothing to keep it in.
  }
}

export function readStoredChatSessionId(): string | null {
  return read(CHAT_SESSION_ID_KEY) || null;
}

/** null removes the entry. */
export function storeChatSessionId(sessionId: string | null): void {
  write(CHAT_SESSION_ID_KEY, sessionId);
}

/** The highest message id the buyer has seen; 0 when none is stored or the value is not a positive number. */
export function readSeenId(): number {
  const seen = Number(read(SEEN_ID_KEY));
  return Number.isFinite(seen) && seen > 0 ? seen : 0;
}

export function storeSeenId(seenId: number): void {
  write(SEEN_ID_KEY, String(seenId));
}
