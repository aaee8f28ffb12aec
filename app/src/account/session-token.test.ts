import { afterEach, describe, expect, it, vi } from "vitest";
import {
  CUSTOMER_CHANGED_EVENT,
  CUSTOMER_TOKEN_KEY,
  publishLoginToken,
  readStoredToken,
  watchStoredToken,
  writeStoredToken,
} from "./session-token";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("session token store", () => {
  it("stores a token and removes it (not empties it) on logout", () => {
    writeStoredToken("t-1");
    expect(localStorage.getItem(CUSTOMER_TOKEN_KEY)).toBe("t-1");
    expect(readStoredToken()).toBe("t-1");
    writeStoredToken("");
    expect(localStorage.getItem(CUSTOMER_TOKEN_KEY)).toBeNull();
    expect(readStoredToken()).toBe("");
  });

  it("reads as logged out and ignores writes when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStoredToken()).toBe("");
    expect(() => publishLoginToken("t-2")).not.toThrow();
  });

  it("reports this page's logins and other windows' changes of the key, nothing else", () => {
    const onChange = vi.fn();
    const stop = watchStoredToken(onChange);

    publishLoginToken("t-3");
    expect(onChange).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new StorageEvent("storage", { key: CUSTOMER_TOKEN_KEY, newValue: "t-4" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "morvik:locale", newValue: "en" }));
    window.dispatchEvent(new StorageEvent("storage", { key: null }));
    expect(onChange).toHaveBeenCalledTimes(3);

    stop();
    window.dispatchEvent(new Event(CUSTOMER_CHANGED_EVENT));
    expect(onChange).toHaveBeenCalledTimes(3);
  });
});
