import { BaseTexts } from "../../locales/base";
import type { Locale } from "./locales";
import { mergeTexts, type TextTree } from "./texts";

// Each locale's texts are a chunk of their own, loaded on first use and kept
// for the page's lifetime. BaseTexts ship with the main module, in zh and en.

export type LocaleModuleImport = () => Promise<{ default: TextTree }>;

export interface LocaleModuleLoader {
  /** The module if it has loaded already. */
  loaded(locale: Locale): TextTree | undefined;
  /** Settles with the module, or null when it cannot be loaded (a later call tries again). */
  load(locale: Locale): Promise<TextTree | null>;
}

export function createLocaleModuleLoader(imports: Record<Locale, LocaleModuleImport>): LocaleModuleLoader {
  const modules = new Map<Locale, TextTree>();
  const pending = new Map<Locale, Promise<TextTree | null>>();
  return {
    loaded: (locale) => modules.get(locale),
    load(locale) {
      const ready = modules.get(locale);
      if (ready) return Promise.resolve(ready);
      let loading = pending.get(locale);
      if (!loading) {
        loading = imports[locale]().then(
          (module) => {
            modules.set(locale, module.default);
            pending.delete(locale);
            return module.default;
          },
          (error: unknown) => {
            console.error(`[texts] cannot load the ${locale} texts`, error);
            pending.delete(locale);
            return null;
          },
        );
        pending.set(locale, loading);
      }
      return loading;
    },
  };
}

export const localeModules = createLocaleModuleLoader({
  zh: () => import("../../locales/zh"),
  en: () => import("../../locales/en"),
  ja: () => import("../../locales/ja"),
  ko: () => import("../../locales/ko"),
});

/** The built-in texts a locale starts from: zh for zh, en for every other locale. */
export function baseTextsFor(locale: Locale): TextTree {
  return locale === "zh" ? BaseTexts.zh : BaseTexts.en;
}

/** The texts in effect: the base texts deep-merged with the locale's module. */
export function textsFor(locale: Locale, module: TextTree | null | undefined): TextTree {
  return mergeTexts(baseTextsFor(locale), module);
}
