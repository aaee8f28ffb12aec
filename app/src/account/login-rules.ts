import type { Locale } from "../core/i18n";
import type { MailLocale } from "../core/rpc/procedures";

// What the login, reset and password forms accept before anything is sent.

export const CODE_MAX_DIGITS = 6;
export const CODE_MIN_DIGITS = 4;
export const PASSWORD_MIN_LENGTH = 8;
/** Seconds until a code can be asked for again. */
export const RESEND_COUNTDOWN_S = 60;

const LOGIN_EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** One "@" with text before it, and a "." with text on both sides after it; no spaces. */
export function isLoginEmail(text: string): boolean {
  return LOGIN_EMAIL.test(text);
}

/** What a code field keeps of typed or pasted text: the first six digits. */
export function filterCodeInput(text: string): string {
  return text.replace(/\D/g, "").slice(0, CODE_MAX_DIGITS);
}

export function isCodeComplete(code: string): boolean {
  return code.length >= CODE_MIN_DIGITS;
}

export function isPasswordLongEnough(password: string): boolean {
  return password.length >= PASSWORD_MIN_LENGTH;
}

/** The language of the code mail: the interface's, where the service writes one, else Chinese. */
export function mailLocale(locale: Locale): MailLocale {
  return locale === "en" || locale === "ja" || locale === "ko" ? locale : "zh";
}

export interface PasswordChange {
  hasPassword: boolean;
  currentPassword: string;
  newPassword: string;
  confirmation: string;
}

/** The save button: both new entries long enough and, to change a password, the current one given. */
export function canSavePassword(change: PasswordChange): boolean {
  return (
    isPasswordLongEnough(change.newPassword) &&
    isPasswordLongEnough(change.confirmation) &&
    (!change.hasPassword || change.currentPassword !== "")
  );
}

/** The `account` text key of what is wrong with a new password, or null when it can be sent. */
export function passwordChangeProblem(
  change: PasswordChange,
): "passwordTooShort" | "passwordMismatch" | null {
  if (!isPasswordLongEnough(change.newPassword)) return "passwordTooShort";
  if (change.confirmation !== change.newPassword) return "passwordMismatch";
  return null;
}
