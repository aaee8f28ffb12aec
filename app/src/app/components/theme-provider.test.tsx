import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider, useTheme, type ThemeContextValue } from "./theme-provider";

const BROWSER_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126.0";
const APP_UA = `${BROWSER_UA} MorvikApp/1.0 (desktop)`;

let current: ThemeContextValue;
function Probe() {
  current = useTheme();
  return null;
}

function mount(props: { disableTransitionOnChange?: boolean } = {}) {
  return render(
    <ThemeProvider {...props}>
      <Probe />
    </ThemeProvider>,
  );
}

const isDark = () => document.documentElement.classList.contains("dark");

/** A system colour-scheme preference that the test can flip. */
function fakeSystemScheme(initiallyDark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    matches: initiallyDark,
    addEventListener: (_type: string, listener: (event: { matches: boolean }) => void) =>
      listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: { matches: boolean }) => void) =>
      listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    set(dark: boolean) {
      query.matches = dark;
      for (const listener of listeners) listener({ matches: dark });
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 5, 1, 12, 0));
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

describe("ThemeProvider", () => {
  it("refuses use outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useTheme 必须在 <ThemeProvider> 内使用");
  });

  it("starts from the stored choice and removes the obsolete keys", () => {
    localStorage.setItem("morvik:theme", "dark");
    localStorage.setItem("theme", "light");
    localStorage.setItem("morvik_theme_last_set", "123");
    mount();
    expect(current.theme).toBe("dark");
    expect(current.resolvedTheme).toBe("dark");
    expect(isDark()).toBe(true);
    expect(localStorage.getItem("theme")).toBeNull();
    expect(localStorage.getItem("morvik_theme_last_set")).toBeNull();
  });

  it("stores explicit choices and forgets the choice for system", () => {
    mount();
    expect(current.theme).toBe("system");
    act(() => current.setTheme("dark"));
    expect(localStorage.getItem("morvik:theme")).toBe("dark");
    expect(isDark()).toBe(true);

    act(() => current.setTheme("system"));
    expect(localStorage.getItem("morvik:theme")).toBeNull();
    expect(current).toMatchObject({ theme: "system", resolvedTheme: "light" });
    expect(isDark()).toBe(false);
  });

  it("keeps a choice for the page when storage fails", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    mount();
    act(() => current.setTheme("dark"));
    expect(isDark()).toBe(true);
  });

  it("in a browser opened in the evening, turns light within a minute after 6:00", () => {
    vi.setSystemTime(new Date(2025, 5, 1, 18, 0));
    mount();
    expect(isDark()).toBe(true);
    act(() => vi.setSystemTime(new Date(2025, 5, 2, 5, 58, 30)));
    act(() => vi.advanceTimersByTime(60000));
    expect(isDark()).toBe(true);
    act(() => vi.advanceTimersByTime(60000));
    expect(current.resolvedTheme).toBe("light");
    expect(isDark()).toBe(false);
  });

  it("in the apps, follows the system preference at once", () => {
    Object.defineProperty(navigator, "userAgent", { value: APP_UA, configurable: true });
    const scheme = fakeSystemScheme(false);
    mount();
    expect(isDark()).toBe(false);
    act(() => scheme.set(true));
    expect(isDark()).toBe(true);

    // An explicit choice stops the following.
    act(() => current.setTheme("light"));
    act(() => scheme.set(false));
    act(() => scheme.set(true));
    expect(isDark()).toBe(false);
  });

  it("switches with transitions off for a moment", () => {
    mount({ disableTransitionOnChange: true });
    const suppressors = () =>
      [...document.head.querySelectorAll("style")].filter((s) => s.textContent?.includes("transition:none"));
    vi.runOnlyPendingTimers();
    act(() => current.setTheme("dark"));
    expect(suppressors()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(suppressors()).toHaveLength(0);
  });
});
