import "./shell-globals";

// Where the front end runs: a browser tab, an installed web app, the desktop
// client or the mobile app shell. The finding is published once on the root
// element so that the style sheet can lay out each setting without script.

export type OperatingSystem = "web" | "android" | "ios" | "windows" | "macos" | "linux";

/** The systems the desktop client runs on. */
export function isDesktopOs(os: OperatingSystem): boolean {
  return os === "windows" || os === "macos" || os === "linux";
}

export const DESKTOP_SHELL = "desktop";
export const MOBILE_SHELL = "mobile";
export type AppShellKind = typeof DESKTOP_SHELL | typeof MOBILE_SHELL;
export type ShellKind = "browser" | "pwa" | AppShellKind;

export interface RuntimeEnvironment {
  readonly os: OperatingSystem;
  readonly shell: ShellKind;
  readonly isNativeApp: boolean;
  readonly isMobileApp: boolean;
  readonly isDesktopApp: boolean;
  readonly isStandalone: boolean;
}

export const DEFAULT_ENVIRONMENT: RuntimeEnvironment = Object.freeze({
  os: "web",
  shell: "browser",
  isNativeApp: false,
  isMobileApp: false,
  isDesktopApp: false,
  isStandalone: false,
});

/** Put into the user agent by both app shells. */
export const APP_MARKER = "MorvikApp";
/** The mobile shell's URL scheme; it shows up in that shell's user agent. */
export const MOBILE_SHELL_SCHEME = "morvikapp";

export function hasAppMarker(value: unknown): boolean {
  return typeof value === "string" && value.includes(APP_MARKER);
}

/** What detection reads from the page, gathered apart so the rules stay pure. */
export interface EnvironmentSignals {
  userAgent: string;
  mobileShellReportsNative: boolean;
  desktopShellPresent: boolean;
  standaloneDisplay: boolean;
  maxTouchPoints: number;
}

function osFromUserAgent(ua: string, maxTouchPoints: number): OperatingSystem {
  const lower = ua.toLowerCase();
  if (lower.includes("android")) return "android";
  if (/iphone|ipad|ipod/.test(lower)) return "ios";
  if (lower.includes("windows")) return "windows";
  // iPads ask for the desktop site with a Mac user agent; touch gives them away.
  if (lower.includes("macintosh") || lower.includes("mac os x")) return maxTouchPoints > 1 ? "ios" : "macos";
  // After Android, whose user agents name Linux too.
  if (lower.includes("linux")) return "linux";
  return "web";
}

export function environmentFromSignals(signals: EnvironmentSignals): RuntimeEnvironment {
  const ua = signals.userAgent;
  const mobileShell = signals.mobileShellReportsNative || ua.includes(`${MOBILE_SHELL_SCHEME}://`);
  const desktopShell = signals.desktopShellPresent;
  const isNativeApp = mobileShell || desktopShell || hasAppMarker(ua);
  const os = osFromUserAgent(ua, signals.maxTouchPoints);
  const mobileOs = os === "ios" || os === "android";
  const desktopOs = isDesktopOs(os);

  let shell: ShellKind;
  if (mobileShell) shell = MOBILE_SHELL;
  else if (desktopShell) shell = DESKTOP_SHELL;
  else if (isNativeApp) shell = mobileOs ? MOBILE_SHELL : DESKTOP_SHELL;
  else if (signals.standaloneDisplay) shell = "pwa";
  else shell = "browser";

  return Object.freeze({
    os,
    shell,
    isNativeApp,
    isMobileApp: mobileShell || (isNativeApp && mobileOs),
    isDesktopApp: desktopShell || (isNativeApp && desktopOs),
    isStandalone: signals.standaloneDisplay || isNativeApp,
  });
}

/** A probe that fails counts as false. */
function probe(check: () => unknown): boolean {
  try {
    return Boolean(check());
  } catch {
    return false;
  }
}

function readSignals(): EnvironmentSignals {
  let userAgent = "";
  try {
    userAgent = navigator.userAgent ?? "";
  } catch {
    // counts as no user agent
  }
  let maxTouchPoints = 0;
  try {
    maxTouchPoints = navigator.maxTouchPoints ?? 0;
  } catch {
    // counts as no touch
  }
  return {
    userAgent: typeof userAgent === "string" ? userAgent : "",
    mobileShellReportsNative: probe(() => window.MorvikMobile?.isNativePlatform()),
    desktopShellPresent: probe(() => window.__MORVIK__ != null || window.__MORVIK_INTERNALS__ != null),
    standaloneDisplay:
      probe(() => window.matchMedia("(display-mode: standalone)").matches) ||
      probe(() => (navigator as Navigator & { standalone?: boolean }).standalone === true),
    maxTouchPoints: typeof maxTouchPoints === "number" ? maxTouchPoints : 0,
  };
}

export function detectEnvironment(): RuntimeEnvironment {
  if (typeof window === "undefined" || typeof navigator === "undefined") return DEFAULT_ENVIRONMENT;
  return environmentFromSignals(readSignals());
}

export function isNativeShell(): boolean {
  if (typeof window === "undefined" || typeof document === "undefined") return false;
  const shell = document.documentElement?.getAttribute("data-app-shell");
  if (shell === DESKTOP_SHELL || shell === MOBILE_SHELL) return true;
  return detectEnvironment().isNativeApp;
}

/** Called once by the main script before the first render. */
export function applyRootAttributes(): void {
  try {
    const env = detectEnvironment();
    const root = document.documentElement;
    root.setAttribute("data-platform", env.os);
    root.setAttribute("data-app-shell", env.shell);
    if (env.isNativeApp) root.setAttribute("data-native-app", "1");
    if (env.isStandalone) root.setAttribute("data-standalone", "1");
  } catch {
    // Without the attributes the page gets the plain browser layout.
  }
}
