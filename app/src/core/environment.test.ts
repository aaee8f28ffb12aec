import { afterEach, describe, expect, it, vi } from "vitest";
import {
  applyRootAttributes,
  detectEnvironment,
  environmentFromSignals,
  hasAppMarker,
  isNativeShell,
  type EnvironmentSignals,
  type RuntimeEnvironment,
} from "./environment";

const WINDOWS_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36";
const DESKTOP_CLIENT_UA = `${WINDOWS_UA} Edg/126.0 MorvikApp/1.0 (desktop)`;
const MAC_UA =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15";
const ANDROID_UA =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126.0 Mobile Safari/537.36";
const IPHONE_UA = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148";
const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36";

const ROOT_ATTRIBUTES = ["data-platform", "data-app-shell", "data-native-app", "data-standalone"];

function signals(overrides: Partial<EnvironmentSignals>): EnvironmentSignals {
  return {
    userAgent: "",
    mobileShellReportsNative: false,
    desktopShellPresent: false,
    standaloneDisplay: false,
    maxTouchPoints: 0,
    ...overrides,
  };
}

function env(
  os: RuntimeEnvironment["os"],
  shell: RuntimeEnvironment["shell"],
  flags: Partial<Omit<RuntimeEnvironment, "os" | "shell">> = {},
): RuntimeEnvironment {
  return {
    os,
    shell,
    isNativeApp: false,
    isMobileApp: false,
    isDesktopApp: false,
    isStandalone: false,
    ...flags,
  };
}

const APP = { isNativeApp: true, isStandalone: true };

describe("environmentFromSignals", () => {
  it.each<[string, Partial<EnvironmentSignals>, RuntimeEnvironment]>([
    [
      "desktop client",
      { userAgent: DESKTOP_CLIENT_UA, desktopShellPresent: true },
      env("windows", "desktop", { ...APP, isDesktopApp: true }),
    ],
    ["browser on Windows", { userAgent: WINDOWS_UA }, env("windows", "browser")],
    ["browser on Linux", { userAgent: LINUX_UA }, env("linux", "browser")],
    [
      "desktop client on Linux",
      { userAgent: `${LINUX_UA} MorvikApp/1.0 (desktop)`, desktopShellPresent: true },
      env("linux", "desktop", { ...APP, isDesktopApp: true }),
    ],
    [
      "marker on Linux, no shell object",
      { userAgent: `${LINUX_UA} MorvikApp/1.0` },
      env("linux", "desktop", { ...APP, isDesktopApp: true }),
    ],
    [
      "installed web app on Windows",
      { userAgent: WINDOWS_UA, standaloneDisplay: true },
      env("windows", "pwa", { isStandalone: true }),
    ],
    [
      "Mac user agent with five touch points",
      { userAgent: MAC_UA, maxTouchPoints: 5 },
      env("ios", "browser"),
    ],
    ["Mac user agent without touch", { userAgent: MAC_UA, maxTouchPoints: 1 }, env("macos", "browser")],
    [
      "marker on Android, no shell object",
      { userAgent: `${ANDROID_UA} MorvikApp/1.0` },
      env("android", "mobile", { ...APP, isMobileApp: true }),
    ],
    [
      "marker on a Mac, no shell object",
      { userAgent: `${MAC_UA} MorvikApp/1.0` },
      env("macos", "desktop", { ...APP, isDesktopApp: true }),
    ],
    ["marker alone on an unknown system", { userAgent: "MorvikApp/1.0" }, env("web", "desktop", APP)],
    [
      "mobile shell scheme in the user agent",
      { userAgent: `${IPHONE_UA} morvikapp://localhost` },
      env("ios", "mobile", { ...APP, isMobileApp: true }),
    ],
    [
      "mobile shell reports a native platform",
      { userAgent: ANDROID_UA, mobileShellReportsNative: true },
      env("android", "mobile", { ...APP, isMobileApp: true }),
    ],
    [
      "mobile shell wins over a desktop shell object",
      { userAgent: WINDOWS_UA, mobileShellReportsNative: true, desktopShellPresent: true },
      env("windows", "mobile", { ...APP, isMobileApp: true, isDesktopApp: true }),
    ],
    ["first os pattern wins", { userAgent: "Windows Phone 10.0; Android 6.0.1" }, env("android", "browser")],
    ["no user agent", {}, env("web", "browser")],
  ])("%s", (_name, given, expected) => {
    expect(environmentFromSignals(signals(given))).toEqual(expected);
  });

  it("matches the marker and the scheme case-sensitively", () => {
    expect(environmentFromSignals(signals({ userAgent: "morvikapp/1.0 MORVIKAPP://x" })).isNativeApp).toBe(
      false,
    );
    expect(hasAppMarker("x MorvikApp/1.0")).toBe(true);
    expect(hasAppMarker(42)).toBe(false);
  });
});

function setUserAgent(ua: string) {
  Object.defineProperty(navigator, "userAgent", { value: ua, configurable: true });
}

afterEach(() => {
  delete (navigator as { userAgent?: string }).userAgent;
  delete (navigator as { standalone?: boolean }).standalone;
  delete window.__MORVIK__;
  delete window.__MORVIK_INTERNALS__;
  delete window.MorvikMobile;
  vi.unstubAllGlobals();
  for (const name of ROOT_ATTRIBUTES) document.documentElement.removeAttribute(name);
  vi.restoreAllMocks();
});

describe("detectEnvironment", () => {
  it("finds the desktop shell by either of its globals", () => {
    setUserAgent(WINDOWS_UA);
    window.__MORVIK_INTERNALS__ = { invoke: async <T>() => undefined as T };
    expect(detectEnvironment()).toMatchObject({ shell: "desktop", isDesktopApp: true });
    delete window.__MORVIK_INTERNALS__;
    window.__MORVIK__ = {};
    expect(detectEnvironment()).toMatchObject({ shell: "desktop", isDesktopApp: true });
  });

  it("reads standalone mode from the media query or navigator.standalone", () => {
    setUserAgent(IPHONE_UA);
    Object.defineProperty(navigator, "standalone", { value: true, configurable: true });
    expect(detectEnvironment()).toMatchObject({ shell: "pwa", isStandalone: true });
    delete (navigator as { standalone?: boolean }).standalone;
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query === "(display-mode: standalone)" }));
    expect(detectEnvironment()).toMatchObject({ shell: "pwa", isStandalone: true });
  });

  it("counts failing probes as false", () => {
    setUserAgent(ANDROID_UA);
    vi.stubGlobal("matchMedia", () => {
      throw new Error("no media queries");
    });
    window.MorvikMobile = {
      isNativePlatform: () => {
        throw new Error("bridge gone");
      },
    };
    expect(detectEnvironment()).toEqual(env("android", "browser"));
  });

  it("asks the mobile shell whether it runs natively", () => {
    setUserAgent(ANDROID_UA);
    window.MorvikMobile = { isNativePlatform: () => false };
    expect(detectEnvironment().isMobileApp).toBe(false);
    window.MorvikMobile = { isNativePlatform: () => true };
    expect(detectEnvironment()).toMatchObject({ shell: "mobile", isMobileApp: true });
  });
});

describe("root attributes", () => {
  const attributes = () =>
    Object.fromEntries(ROOT_ATTRIBUTES.map((name) => [name, document.documentElement.getAttribute(name)]));

  it("publishes the desktop client", () => {
    setUserAgent(DESKTOP_CLIENT_UA);
    window.__MORVIK__ = {};
    applyRootAttributes();
    expect(attributes()).toEqual({
      "data-platform": "windows",
      "data-app-shell": "desktop",
      "data-native-app": "1",
      "data-standalone": "1",
    });
  });

  it("leaves the flags off in a plain browser", () => {
    setUserAgent(MAC_UA);
    applyRootAttributes();
    expect(attributes()).toEqual({
      "data-platform": "macos",
      "data-app-shell": "browser",
      "data-native-app": null,
      "data-standalone": null,
    });
  });

  it("swallows failures and leaves the attributes unset", () => {
    vi.spyOn(document.documentElement, "setAttribute").mockImplementation(() => {
      throw new Error("read-only document");
    });
    expect(() => applyRootAttributes()).not.toThrow();
    expect(document.documentElement.hasAttribute("data-platform")).toBe(false);
  });

  it("isNativeShell trusts the published shell, else detects", () => {
    setUserAgent(WINDOWS_UA);
    expect(isNativeShell()).toBe(false);
    document.documentElement.setAttribute("data-app-shell", "mobile");
    expect(isNativeShell()).toBe(true);
    document.documentElement.setAttribute("data-app-shell", "browser");
    setUserAgent(`${WINDOWS_UA} MorvikApp/1.0`);
    expect(isNativeShell()).toBe(true);
  });
});
