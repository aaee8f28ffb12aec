import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The inline script of the entry page, run as the page would run it before the first paint.
const html = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");
const inlineScript = /<script>([\s\S]*?)<\/script>/.exec(html)?.[1] ?? "";
const runThemeScript = new Function(inlineScript) as () => void;

const BROWSER_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126.0";
const APP_UA = `${BROWSER_UA} MorvikApp/1.0 (desktop)`;

function at(hour: number, minute = 0) {
  vi.setSystemTime(new Date(2025, 5, 1, hour, minute));
}

function systemPrefers(scheme: "dark" | "light") {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(prefers-color-scheme: dark)" && scheme === "dark",
  }));
}

const isDark = () => document.documentElement.classList.contains("dark");

beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(navigator, "userAgent", { value: BROWSER_UA, configurable: true });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  delete (navigator as { userAgent?: string }).userAgent;
  document.documentElement.classList.remove("dark");
});

describe("entry page", () => {
  it("carries the theme script in the head, ahead of the application", () => {
    const head = /<head>([\s\S]*)<\/head>/.exec(html)?.[1] ?? "";
    expect(inlineScript).toContain("morvik:theme");
    expect(head.indexOf("<script>")).toBeLessThan(head.indexOf('src="/src/main.tsx"'));
    expect(/<body>\s*<div id="root"><\/div>\s*<\/body>/.test(html)).toBe(true);
  });
});

describe("theme before first paint", () => {
  it.each([
    [5, 59, true],
    [6, 0, false],
    [17, 59, false],
    [18, 0, true],
  ])("a browser at %i:%i starts dark: %s", (hour, minute, dark) => {
    at(hour, minute);
    runThemeScript();
    expect(isDark()).toBe(dark);
  });

  it("uses a stored choice over the clock", () => {
    at(12);
    localStorage.setItem("morvik:theme", "dark");
    runThemeScript();
    expect(isDark()).toBe(true);

    at(23);
    localStorage.setItem("morvik:theme", "light");
    runThemeScript();
    expect(isDark()).toBe(false);
  });

  it("ignores an unknown stored value", () => {
    at(23);
    localStorage.setItem("morvik:theme", "blue");
    runThemeScript();
    expect(isDark()).toBe(true);
  });

  it("follows the system inside the apps", () => {
    Object.defineProperty(navigator, "userAgent", { value: APP_UA, configurable: true });
    at(12);
    systemPrefers("dark");
    runThemeScript();
    expect(isDark()).toBe(true);

    at(23);
    systemPrefers("light");
    runThemeScript();
    expect(isDark()).toBe(false);
  });

  it("falls back to the automatic rule when storage fails", () => {
    at(20);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    runThemeScript();
    expect(isDark()).toBe(true);
  });
});
