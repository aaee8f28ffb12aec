import { readStored, writeStored } from "../core/local-storage";

// The customer's session token in local storage. This module is the only
// place that reads or writes it; the empty text means logged out.

export const CUSTOMER_TOKEN_KEY = "morvik:customer:token";
/** Fired on the window after this page changed the stored token. */
export const CUSTOMER_CHANGED_EVENT = "morvik:customer:changed";

/** The stored token, or "" when there is none or storage cannot be read. */
export function readStoredToken(): string {
  return readStored(CUSTOMER_TOKEN_KEY) ?? "";
}

/** Stores the token; the empty text removes it. Write failures are ignored. */
export function writeStoredToken(token: string): void {
  writeStored(CUSTOMER_TOKEN_KEY, token || null);
}

/**
 * Stores the token of a finished login and tells this page about it. The
 * provider learns the token by reading it back, so a login only takes effect
 * where storage works.
 */
export function publishLoginToken(token: string): void {
  writeStoredToken(token);
  window.dispatchEvent(new Event(CUSTOMER_CHANGED_EVENT));
}

/**
 * Calls `onChange` when the stored token may have changed: after a login in
 * this page, or a change made by another window of the same origin (a
 * `storage` event for the key, or for a storage cleared there).
 */
export function watchStoredToken(onChange: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === CUSTOMER_TOKEN_KEY || event.key === null) onChange();
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(CUSTOMER_CHANGED_EVENT, onChange);
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(CUSTOMER_CHANGED_EVENT, onChange);
  };
}
