import { afterEach, describe, expect, it } from "vitest";
import { networkErrorText } from "./network-error";

describe("networkErrorText", () => {
  afterEach(() => localStorage.clear());

  it.each([
    ["zh", "网络错误，无法连接到商店，请稍后重试"],
    ["en", "Network error: cannot reach the shop, please try again"],
    ["ja", "ネットワークエラー：ショップに接続できません。もう一度お試しください"],
    ["ko", "네트워크 오류: 상점에 연결할 수 없습니다. 다시 시도해 주세요"],
  ])("speaks the interface's language (%s)", (locale, text) => {
    localStorage.setItem("morvik:locale", locale);
    expect(networkErrorText()).toBe(text);
  });
});
