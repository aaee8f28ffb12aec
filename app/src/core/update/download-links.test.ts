import { describe, expect, it } from "vitest";
import { platformFromUserAgent, shownPlatforms } from "./download-links";
import { ANDROID_APP_UA, LINUX_APP_UA, WINDOWS_BROWSER_UA } from "./update.test-helper";

describe("platformFromUserAgent", () => {
  it.each([
    [WINDOWS_BROWSER_UA, "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) Safari/605.1.15", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64) Chrome/126.0 Safari/537.36", "linux"],
    [LINUX_APP_UA, "linux"],
    [ANDROID_APP_UA, "android"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "ios"],
    ["Mozilla/5.0 (X11; CrOS x86_64 14541.0.0)", null],
    ["", null],
  ])("%s is %s", (userAgent, platform) => {
    expect(platformFromUserAgent(userAgent)).toBe(platform);
  });
});

describe("shownPlatforms", () => {
  it("shows Linux only where the service offers a package", () => {
    expect(shownPlatforms({ version: "", downloads: { windows: "/files/setup.exe" } })).toEqual([
      "windows",
      "macos",
      "android",
      "ios",
    ]);
    expect(shownPlatforms({ version: "", downloads: { linux: "/files/morvik.deb" } })).toEqual([
      "windows",
      "macos",
      "linux",
      "android",
      "ios",
    ]);
  });
});
