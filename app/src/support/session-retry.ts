import { isSessionNotFound } from "./chat-rules";

/** Creates a session (`force`: a new one, whatever is stored); null when that failed. */
export type EnsureSession = (force?: boolean) => Promise<string | null>;

/**
 * Runs `action` on the current session, creating one first when there is
 * none. When the service has forgotten the session, a new one is created and
 * the action repeated once. Resolves to null when there was no session or the
 * action failed.
 */
export async function withSession<T>(
  current: string | null,
  ensureSession: EnsureSession,
  action: (sessionId: string) => Promise<T>,
): Promise<{ sessionId: string; result: T } | null> {
  let sessionId = current ?? (await ensureSession());
  if (!sessionId) return null;
  try {
    return { sessionId, result: await action(sessionId) };
  } catch (error) {
    if (!isSessionNotFound(error)) return null;
  }
  sessionId = await ensureSession(true);
  if (!sessionId) return null;
  try {
    return { sessionId, result: await action(sessionId) };
  } catch {
    return null;
  }
}
