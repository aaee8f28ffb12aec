import { isChatSessionNotFound } from "./chat-rules";

/** Creates a session (`force`: a new one, whatever is stored); null when that failed. */
export type EnsureChatSession = (force?: boolean) => Promise<string | null>;

/**
 * Runs `action` on the current session, creating one first when there is
 * none. When the service has forgotten the session, a new one is created and
 * the action repeated once. Resolves to null when there was no session or the
 * action failed.
 */
export async function withChatSession<T>(
  current: string | null,
  ensureChatSession: EnsureChatSession,
  action: (sessionId: string) => Promise<T>,
): Promise<{ sessionId: string; result: T } | null> {
  let sessionId = current ?? (await ensureChatSession());
  if (!sessionId) return null;
  try {
    return { sessionId, result: await action(sessionId) };
  } catch (error) {
    if (!isChatSessionNotFound(error)) return null;
  }
  sessionId = await ensureChatSession(true);
  if (!sessionId) return null;
  try {
    return { sessionId, result: await action(sessionId) };
  } catch {
    return null;
  }
}
