import { beforeEach, describe, expect, it } from "vitest";
import {
  CODE_LIFETIME_MS,
  countWrongCode,
  forgetCode,
  liveCode,
  rememberSentCode,
  resendWaitSeconds,
  triesLeft,
} from "./live-code";

describe("live login code", () => {
  beforeEach(() => localStorage.clear());

  it("stays usable after the form is left, until it expires or is used", () => {
    rememberSentCode("a@example.com", 1_000);
    const code = liveCode(1_000 + CODE_LIFETIME_MS - 1);
    expect(code).toEqual({ email: "a@example.com", sentAt: 1_000, wrong: 0 });
    expect(resendWaitSeconds(code!, 31_000, 60)).toBe(30);
    expect(liveCode(1_000 + CODE_LIFETIME_MS)).toBeNull();
    forgetCode();
    expect(liveCode(2_000)).toBeNull();
  });

  it("counts the tries left, down to none", () => {
    rememberSentCode("a@example.com", 0);
    expect(triesLeft(liveCode(1))).toBe(5);
    expect([1, 2, 3, 4, 5].map(() => countWrongCode())).toEqual([4, 3, 2, 1, 0]);
    expect(triesLeft(liveCode(1))).toBe(0);
    rememberSentCode("a@example.com", 2);
    expect(triesLeft(liveCode(3))).toBe(5);
  });

  it("reads damaged storage as no code", () => {
    localStorage.setItem("morvik:customer:live-code", "{not json");
    expect(liveCode(0)).toBeNull();
  });
});
