import { describe, expect, it } from "vitest";
import { progressBarWidth } from "./update-state";
import { formatVersion, isNewerVersion } from "./versions";

describe("isNewerVersion", () => {
  it.each([
    ["1.8.0", "1.7.4", true],
    ["1.7.4", "1.8.0", false],
    ["1.7.4", "1.7.4", false],
    ["1.7.4.0", "1.7.4", false],
    ["1.7.4", "1.7.4.0", false],
    ["1.7.4.1", "1.7.4", true],
    ["1.10.0", "1.9.9", true],
    ["2", "1.99.99", true],
    ["1.7.5-beta", "1.7.4", true],
    ["1.x.0", "1.0.1", false],
    ["", "1.0.0", false],
    ["1.0.0", "", false],
    [null, "1.0.0", false],
  ])("%s newer than %s: %s", (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });
});

describe("formatVersion", () => {
  it.each([
    ["1.7.4", "1.7.4"],
    ["2", "2.0.0"],
    ["1.7", "1.7.0"],
    ["1.7.4.2", "1.7.4"],
    ["01.07.04", "1.7.4"],
    ["1.beta.3", "1.3.0"],
    ["nightly", "nightly"],
    ["", "—"],
    [null, "—"],
  ])("%s shows as %s", (version, shown) => {
    expect(formatVersion(version)).toBe(shown);
  });
});

describe("progressBarWidth", () => {
  it.each([
    [0, 0, 100, true],
    [123_456, 0, 100, true],
    [0, 1_000_000, 3, false],
    [10_000, 1_000_000, 3, false],
    [500_000, 1_000_000, 50, false],
    [1_000_000, 1_000_000, 100, false],
    [1_200_000, 1_000_000, 100, false],
  ])("%i of %i bytes: %i%%, pulsing %s", (downloaded, total, percent, pulsing) => {
    expect(progressBarWidth({ downloaded, total })).toEqual({ percent, pulsing });
  });
});
