import { readStored, writeStored } from "../core/local-storage";

// The delivery e-mail typed on the purchase forms: its pattern, and the copy
// kept in local storage for the next visit and for the support chat.

/** The delivery e-mail on every purchase form (the login form has its own, looser one). */
export const EMAIL_PATTERN = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}$/;

export function isValidEmail(text: string): boolean {
  return EMAIL_PATTERN.test(text);
}

/** The last valid delivery e-mail typed on a purchase form; the support chat reads it too. */
export const CUSTOMER_EMAIL_KEY = "morvik:user:email";

/** Keeps the typed e-mail once it is a valid address. */
export function rememberEmail(text: string): void {
  if (isValidEmail(text)) writeStored(CUSTOMER_EMAIL_KEY, text);
}

/** The e-mail last typed validly on a purchase form. */
export function readRememberedEmail(): string | null {
  return readStored(CUSTOMER_EMAIL_KEY) || null;
}
