import { useMemo } from "react";
import { useLocation, useNavigate } from "react-router";
import { useLocale, type Locale } from "../i18n";
import { resolveAppTarget, stripLocaleSegment, type AppTarget } from "./navigation";

export interface NavigateOptions {
  locale?: Locale;
}

export interface AppRouter {
  push(target: AppTarget, options?: NavigateOptions): void;
  replace(target: AppTarget, options?: NavigateOptions): void;
  back(): void;
  forward(): void;
  refresh(): void;
  prefetch(target: AppTarget): void;
}

export function useAppRouter(): AppRouter {
  const navigate = useNavigate();
  const { locale: currentLocale, setLocale } = useLocale();
  return useMemo(() => {
    const go = (target: AppTarget, options: NavigateOptions | undefined, replace: boolean) => {
      const resolved = resolveAppTarget(target, options?.locale);
      if (resolved.external) {
        window.location.href = resolved.href;
        return;
      }
      if (resolved.locale && resolved.locale !== currentLocale) setLocale(resolved.locale);
      void navigate(resolved.path, { replace });
    };
    return {
      push: (target, options) => go(target, options, false),
      replace: (target, options) => go(target, options, true),
      back: () => void navigate(-1),
      forward: () => void navigate(1),
      // Every screen reads live data through the query cache; there is nothing to refresh or prefetch.
      refresh: () => {},
      prefetch: () => {},
    };
  }, [navigate, currentLocale, setLocale]);
}

/** The route path without a leading locale segment; every frame rule looks at this value. */
export function useCurrentPath(): string {
  return stripLocaleSegment(useLocation().pathname).pathname;
}
