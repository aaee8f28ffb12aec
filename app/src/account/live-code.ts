import { readStored, writeStored } from "../core/local-storage";

// A mailed login code outlives the form that asked for it: while it is valid
// and this client still has tries left, the form opens at the code field
// again. The service gives one client five tries per code.

export const CODE_LIFETIME_MS = 10 * 60 * 1000;
export const CODE_TRIES = 5;
const KEY = "morvik:customer:live-code";

export interface LiveCode {
  email: string;
  sentAt: number;
  /** Wrong codes this client has sent for it. */
  wrong: number;
}

function read(): LiveCode | null {
  try {
    const value: unknown = JSON.parse(readStored(KEY) ?? "null");
    if (typeof value !== "object" || value === null) return null;
    const { email, sentAt, wrong } = value as Record<string, unknown>;
    if (typeof email !== "string" || typeof sentAt !== "number" || typeof wrong !== "number") return null;
    return { email, sentAt, wrong };
  } catch {
    return null;
  }
}

/** The code still worth typing in, or null. */
export function liveCode(now: number): LiveCode | null {
  const code = read();
  return code && now < code.sentAt + CODE_LIFETIME_MS ? code : null;
}

export function rememberSentCode(email: string, now: number): void {
  writeStored(KEY, JSON.stringify({ email, sentAt: now, wrong: 0 }));
}

/** Counts a refused code; returns the tries left. */
export function countWrongCode(): number {
  const code = read();
  if (!code) return 0;
  const wrong = code.wrong + 1;
  writeStored(KEY, JSON.stringify({ ...code, wrong }));
  return Math.max(0, CODE_TRIES - wrong);
}

export function triesLeft(code: LiveCode | null): number {
  return code ? Math.max(0, CODE_TRIES - code.wrong) : CODE_TRIES;
}

export function forgetCode(): void {
  writeStored(KEY, null);
}

/** Seconds until another code may be asked for (the service's 60 s gap per address). */
export function resendWaitSeconds(code: LiveCode, now: number, gapSeconds: number): number {
  return Math.max(0, Math.ceil((code.sentAt + gapSeconds * 1000 - now) / 1000));
}
