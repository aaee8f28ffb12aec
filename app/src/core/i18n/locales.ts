import { readStored, writeStored } from "../local-storage";

// The four locales, the stored choice among them and the brand name in each.

export const LOCALES = ["zh", "en", "ja", "ko"] as const;
export type Locale = (typeof LOCALES)[number];
export const DEFAULT_LOCALE: Locale = "zh";

/** Menu labels, each in its own language. */
export const LOCALE_NAMES: Readonly<Record<Locale, string>> = {
  zh: "中文",
  en: "English",
  ja: "日本語",
  ko: "한국어",
};

export const LOCALE_STORAGE_KEY = "morvik:locale";

export function isLocale(value: unknown): value is Locale {
  return typeof value === "string" && (LOCALES as readonly string[]).includes(value);
}

/** The stored locale; missing, unreadable or unknown values mean zh (never guessed from the browser). */
export function readStoredLocale(): Locale {
  const stored = readStored(LOCALE_STORAGE_KEY);
  return isLocale(stored) ? stored : DEFAULT_LOCALE;
}

export function storeLocale(locale: Locale): void {
  writeStored(LOCALE_STORAGE_KEY, locale);
}

const BRAND_NAMES: Readonly<Record<Locale, string>> = {
  zh: "云栈铺",
  en: "Zentro",
  ja: "ソラバコ",
  ko: "하늘창고",
};

export function brandName(locale: string): string {
  return isLocale(locale) ? BRAND_NAMES[locale] : BRAND_NAMES.zh;
}
