import { hasAppMarker } from "./environment";
import { readStored, writeStored } from "./local-storage";

// Theme rules shared by the provider. The inline script in index.html applies
// the same rules before the first paint and must be kept in step with them.

export type ThemeChoice = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

export const THEME_STORAGE_KEY = "morvik:theme";
/** Keys of earlier versions, removed at start. */
export const OBSOLETE_THEME_KEYS = ["theme", "morvik_theme_last_set"] as const;
/** How often a browser re-checks the clock-based theme. */
export const THEME_RECHECK_MS = 60000;
export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

/** Browsers go by the local clock: light from 6:00 up to 18:00. */
export function themeForHour(hour: number): ResolvedTheme {
  return hour >= 6 && hour < 18 ? "light" : "dark";
}

/** Storage errors are ignored throughout: choices then last as long as the page. */
export function readStoredTheme(): ResolvedTheme | null {
  const stored = readStored(THEME_STORAGE_KEY);
  return stored === "light" || stored === "dark" ? stored : null;
}

/** "light" and "dark" are stored; anything else removes the choice (automatic theme). */
export function storeThemeChoice(choice: string): void {
  writeStored(THEME_STORAGE_KEY, choice === "light" || choice === "dark" ? choice : null);
}

export function removeObsoleteThemeKeys(): void {
  for (const key of OBSOLETE_THEME_KEYS) writeStored(key, null);
}

function userAgent(): string {
  try {
    return navigator.userAgent ?? "";
  } catch {
    return "";
  }
}

/** Inside the apps the theme follows the system; in a browser, the clock. */
export function automaticThemeFollowsSystem(): boolean {
  return hasAppMarker(userAgent());
}

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia(DARK_SCHEME_QUERY).matches;
  } catch {
    return false;
  }
}

export function automaticTheme(now: Date = new Date()): ResolvedTheme {
  if (automaticThemeFollowsSystem()) return systemPrefersDark() ? "dark" : "light";
  return themeForHour(now.getHours());
}

/**
 * Keeps the automatic theme current: the system preference's change events in
 * the apps, a periodic look at the clock in a browser. Returns the stop function.
 */
export function watchAutomaticTheme(onChange: (theme: ResolvedTheme) => void): () => void {
  if (automaticThemeFollowsSystem()) {
    let query: MediaQueryList;
    try {
      query = window.matchMedia(DARK_SCHEME_QUERY);
    } catch {
      return () => {};
    }
    const listener = (event: MediaQueryListEvent) => onChange(event.matches ? "dark" : "light");
    query.addEventListener("change", listener);
    return () => query.removeEventListener("change", listener);
  }
  const timer = window.setInterval(() => onChange(automaticTheme()), THEME_RECHECK_MS);
  return () => window.clearInterval(timer);
}

const NO_TRANSITIONS_CSS = "*,*::before,*::after{transition:none!important}";

/** Sets or clears the `dark` class on the root element, optionally without colour transitions. */
export function applyTheme(theme: ResolvedTheme, suppressTransitions: boolean): void {
  const root = document.documentElement;
  let rule: HTMLStyleElement | undefined;
  if (suppressTransitions) {
    rule = document.createElement("style");
    rule.appendChild(document.createTextNode(NO_TRANSITIONS_CSS));
    document.head.appendChild(rule);
  }
  root.classList.toggle("dark", theme === "dark");
  if (rule) {
    const added = rule;
    // Computing styles now makes the class change take effect while transitions are off.
    void window.getComputedStyle(document.body).transition;
    window.setTimeout(() => added.remove(), 1);
  }
}
