// The NOVPROXY panel's rules, free of the DOM.

export interface SubUser {
  username: string;
  password: string;
  cate: string;
  trafficGb: number;
}

export interface NovproxyAccount {
  username: string | null;
  hasToken: boolean;
  lastLogin: number | null;
  tokenUpdatedAt: number | null;
  trafficGb: number | null;
  balance: number | null;
  subUserCount: number | null;
  lastError: string | null;
}

export interface NovproxySession {
  configured: boolean;
  account: NovproxyAccount | null;
  thresholdMb?: number;
  thresholdGb?: number;
  subUsers: SubUser[];
  subUsersFetchedAt: number | null;
}

export const DEFAULT_THRESHOLD_MB = 100;
export const MAX_THRESHOLD_MB = 1_000_000;

export function thresholdMbOf(session: NovproxySession): number {
  return session.thresholdMb ?? DEFAULT_THRESHOLD_MB;
}

/** A typed threshold: the number, or the key of the text that refuses it. */
export function readThreshold(text: string): { value: number } | { error: string } {
  if (!text.trim()) return { error: "npThresholdBlank" };
  const n = Number(text);
  if (!Number.isFinite(n) || n < 0 || n > MAX_THRESHOLD_MB) return { error: "npThresholdRange" };
  return { value: n };
}

/** Remaining traffic below the threshold (in GB, as the table compares). */
export function isLow(user: SubUser, thresholdMb: number): boolean {
  return thresholdMb > 0 && user.trafficGb < thresholdMb / 1024;
}

export function gb(value: number | null | undefined): string {
  return typeof value === "number" && Number.isFinite(value) ? value.toFixed(3) : "—";
}

export function maskedPassword(password: string): string {
  return password ? "•".repeat(Math.min(password.length, 10)) : "—";
}

export interface SubUsersReply {
  ok?: boolean;
  subUsers?: SubUser[];
  reloggedIn?: boolean;
  lowCount?: number;
  error?: string;
}

export function refreshedMessage(
  reply: SubUsersReply,
  t: (key: string, args?: Record<string, string | number>) => string,
): string {
  return (
    t("npRefreshed", { count: reply.subUsers?.length ?? 0 }) +
    (reply.reloggedIn ? t("npRelogged") : "") +
    (reply.lowCount ? t("npLowCount", { count: reply.lowCount }) : "")
  );
}

/** The line above the last snapshot when the automatic refresh failed. */
export function autoRefreshFailure(
  message: string,
  t: (key: string, args?: Record<string, string | number>) => string,
): string {
  return t("npAutoRefreshFail", { message: message.slice(0, 80) });
}
