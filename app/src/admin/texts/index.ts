import type { Locale } from "../../core/i18n";
import en from "./en";
import zh from "./zh";

/** The console speaks Chinese in zh and English in every other locale. */
export type ConsoleLanguage = "zh" | "en";

export function consoleLanguage(locale: Locale): ConsoleLanguage {
  return locale === "zh" ? "zh" : "en";
}

export const CONSOLE_TEXTS: Readonly<Record<ConsoleLanguage, typeof zh>> = { zh, en };
