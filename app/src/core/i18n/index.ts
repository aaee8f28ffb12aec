export {
  LOCALES,
  LOCALE_NAMES,
  LOCALE_STORAGE_KEY,
  DEFAULT_LOCALE,
  brandName,
  isLocale,
  readStoredLocale,
  storeLocale,
  type Locale,
} from "./locales";
export { pickLabel, pickTitle, type LocalisedLabels } from "./picks";
export {
  TEXT_TIME_ZONE,
  createTextFunction,
  formatMessage,
  lookupText,
  mergeTexts,
  type TextFunction,
  type TextTree,
  type TextValues,
} from "./texts";
export { baseTextsFor, localeModules, textsFor } from "./locale-modules";
export { LocaleProvider, TextsContext, useLocale, useTexts, type TextsContextValue } from "./locale-provider";
