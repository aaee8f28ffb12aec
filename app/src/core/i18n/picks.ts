// Choosing among localised data fields that the service sends.

/** An empty text counts as missing. */
function firstPresent(...texts: Array<string | null | undefined>): string {
  return texts.find((text): text is string => typeof text === "string" && text !== "") ?? "";
}

/** Chinese and English titles: the locale's own first, then the other. */
export function pickTitle(
  locale: string,
  zh: string | null | undefined,
  en: string | null | undefined,
): string {
  return locale === "zh" ? firstPresent(zh, en) : firstPresent(en, zh);
}

export interface LocalisedLabels {
  zh?: string | null;
  en?: string | null;
  ja?: string | null;
  ko?: string | null;
}

/** Up to four labels: the locale's own, then English, then Chinese. */
export function pickLabel(locale: string, labels: LocalisedLabels): string {
  switch (locale) {
    case "zh":
      return firstPresent(labels.zh, labels.en);
    case "ja":
      return firstPresent(labels.ja, labels.en, labels.zh);
    case "ko":
      return firstPresent(labels.ko, labels.en, labels.zh);
    default:
      return firstPresent(labels.en, labels.zh);
  }
}
