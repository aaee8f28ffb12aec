import { describe, expect, it } from "vitest";
import { autoRefreshFailure, isLow, readThreshold, refreshedMessage } from "./novproxy-model";

const t = (key: string, args: Record<string, string | number> = {}) =>
  key +
  Object.entries(args)
    .map(([k, v]) => `|${k}=${v}`)
    .join("");
const user = (trafficGb: number) => ({ username: "u", password: "p", cate: "c", trafficGb });

describe("novproxy", () => {
  it("marks a sub-account below the threshold in GB, never with the alarm off", () => {
    expect(isLow(user(0.05), 100)).toBe(true);
    expect(isLow(user(0.1), 100)).toBe(false);
    expect(isLow(user(0), 0)).toBe(false);
  });

  it.each([
    ["", { error: "npThresholdBlank" }],
    ["1000001", { error: "npThresholdRange" }],
    ["-1", { error: "npThresholdRange" }],
    ["abc", { error: "npThresholdRange" }],
    ["0", { value: 0 }],
    ["1000000", { value: 1000000 }],
  ])("reads the threshold %j", (text, result) => {
    expect(readThreshold(text)).toEqual(result);
  });

  it("words a refresh and cuts a long automatic failure to 80 characters", () => {
    expect(
      refreshedMessage({ ok: true, subUsers: [user(1), user(2)], reloggedIn: true, lowCount: 1 }, t),
    ).toBe("npRefreshed|count=2npReloggednpLowCount|count=1");
    expect(autoRefreshFailure("x".repeat(100), t)).toBe(`npAutoRefreshFail|message=${"x".repeat(80)}`);
  });
});
