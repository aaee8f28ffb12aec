import en from "../locales/en/common";
import ja from "../locales/ja/common";
import ko from "../locales/ko/common";
import zh from "../locales/zh/common";
import { readStoredLocale } from "./i18n/locales";

// A request that never reached the service fails with the browser's own
// words ("Load failed", "Failed to fetch"); the buyer reads this instead, in
// the interface's language, wherever the failure is shown.
const TEXTS = { zh: zh.networkError, en: en.networkError, ja: ja.networkError, ko: ko.networkError };

export function networkErrorText(): string {
  return TEXTS[readStoredLocale()];
}
