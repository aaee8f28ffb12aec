import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { localeModules, textsFor } from "./locale-modules";
import { isLocale, readStoredLocale, storeLocale, type Locale } from "./locales";
import { createTextFunction, type TextFunction, type TextTree } from "./texts";

interface LocaleContextValue {
  locale: Locale;
  setLocale(locale: Locale): void;
}

export interface TextsContextValue {
  locale: string;
  texts: TextTree;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

/**
 * The texts `useTexts` reads. A part that brings texts of its own (the console
 * shows zh in zh and English everywhere else) provides its own value below.
 */
export const TextsContext = createContext<TextsContextValue | null>(null);

interface Current {
  locale: Locale;
  module: TextTree | null;
}

/**
 * Offers the locale and its texts. Renders nothing until the stored locale's
 * module has settled, so no screen shows before its texts.
 */
export function LocaleProvider({ children }: { children?: ReactNode }) {
  const [current, setCurrent] = useState<Current | null>(null);
  // Only the latest request may take effect when loads finish out of order.
  const latestRequest = useRef(0);

  const switchTo = useCallback((locale: Locale) => {
    const request = ++latestRequest.current;
    void localeModules.load(locale).then((module) => {
      if (request === latestRequest.current) setCurrent({ locale, module });
    });
  }, []);

  useEffect(() => {
    switchTo(readStoredLocale());
  }, [switchTo]);

  const setLocale = useCallback(
    (locale: Locale) => {
      if (!isLocale(locale)) return;
      storeLocale(locale);
      switchTo(locale);
    },
    [switchTo],
  );

  const localeValue = useMemo(
    () => (current ? { locale: current.locale, setLocale } : null),
    [current, setLocale],
  );
  const textsValue = useMemo(
    () => (current ? { locale: current.locale, texts: textsFor(current.locale, current.module) } : null),
    [current],
  );

  if (!localeValue || !textsValue) return null;
  return (
    <LocaleContext.Provider value={localeValue}>
      <TextsContext.Provider value={textsValue}>{children}</TextsContext.Provider>
    </LocaleContext.Provider>
  );
}

export function useLocale(): LocaleContextValue {
  const value = useContext(LocaleContext);
  if (!value) throw new Error("useLocale 必须在 <LocaleProvider> 内使用");
  return value;
}

export function useTexts(namespace: string): TextFunction {
  const value = useContext(TextsContext);
  if (!value) throw new Error("useTexts 必须在 <LocaleProvider> 内使用");
  const { locale, texts } = value;
  return useMemo(() => createTextFunction(locale, namespace, texts[namespace]), [locale, namespace, texts]);
}
