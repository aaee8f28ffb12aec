import type { Locale } from "../core/i18n";

const LOCALE_TAGS: Record<Locale, string> = { zh: "zh-CN", en: "en-US", ja: "ja-JP", ko: "ko-KR" };

/** Date and time text for the interface locale; "" for a value that is not a time. */
export function formatDateTime(value: Date | string | number | null | undefined, locale: Locale): string {
  if (value === null || value === undefined || value === "") return "";
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleString(LOCALE_TAGS[locale] ?? "zh-CN", { dateStyle: "medium", timeStyle: "short" });
}
