// The login screen's rules and requests, apart from the screen.
import { postJson } from "../../core/http";
import { mobilePlugin } from "../../core/mobile-plugin";
import { SERVICE_ORIGIN } from "../../core/service-addresses";
import { textOf } from "./session-store";

export type LoginMode = "password" | "code";

export const CODE_COOLDOWN_S = 60;
export const LARK_POLL_MS = 2000;
export const LARK_TIMEOUT_MS = 120_000;

export interface LoginFields {
  account: string;
  password: string;
  email: string;
  code: string;
}

/** Password mode needs an account and a password (blanks count there); code mode an e-mail and a code. */
export function canSubmit(mode: LoginMode, fields: LoginFields): boolean {
  if (mode === "password") return fields.account.trim() !== "" && fields.password !== "";
  return fields.email.trim() !== "" && fields.code.trim() !== "";
}

/** Mails a login code; resolves with null on success, else with the reply's `error` ("" when it has none). */
export async function sendLoginCode(email: string): Promise<string | null> {
  try {
    const reply = await postJson("/api/admin/send-code", { email: email.trim(), locale: "zh" });
    return reply.ok ? null : textOf(reply.body?.error);
  } catch {
    return "";
  }
}

/** A random UUID; pages outside a secure context lack `randomUUID` but still have random values. */
export function randomState(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Where the Lark sign-in starts; the service hands the token over under `state` afterwards. */
export function larkLoginUrl(state: string): string {
  const handoff = `/api/admin/lark-handoff?state=${state}`;
  return `${SERVICE_ORIGIN}/api/auth/lark/login?callbackUrl=${encodeURIComponent(handoff)}`;
}

interface InAppBrowserPlugin {
  open(options: { url: string }): Promise<void>;
}

/** The mobile shell's in-app browser where there is one, else a new window. */
export function openExternal(url: string): void {
  const browser = mobilePlugin<InAppBrowserPlugin>("Browser");
  if (browser?.open) {
    browser.open({ url }).catch(() => {});
    return;
  }
  window.open(url, "_blank", "noopener");
}

export interface LarkWaitCallbacks {
  onToken(token: string, email: string): void;
  onTimeout(): void;
}

/**
 * Asks the service every 2 s whether the sign-in under `state` has finished.
 * A tick more than 120 s after the start gives up. Poll failures are ignored.
 * Returns the function that stops waiting.
 */
export function waitForLarkToken(state: string, { onToken, onTimeout }: LarkWaitCallbacks): () => void {
  const started = Date.now();
  let stopped = false;
  let polling = false;
  const stop = () => {
    stopped = true;
    clearInterval(timer);
  };
  const poll = async () => {
    polling = true;
    try {
      const { body } = await postJson("/api/admin/lark-token", { state });
      const token = textOf(body?.token);
      if (token && !stopped) {
        stop();
        onToken(token, textOf(body?.email));
      }
    } catch {
      // The next tick asks again.
    } finally {
      polling = false;
    }
  };
  const timer = setInterval(() => {
    if (stopped) return;
    if (Date.now() - started > LARK_TIMEOUT_MS) {
      stop();
      onTimeout();
      return;
    }
    // A slow answer is not asked for twice at once.
    if (!polling) void poll();
  }, LARK_POLL_MS);
  return stop;
}
