import { LOCALES, type Locale } from "../i18n";

/** Where a link or navigation goes: a route path, or an object with query and hash. */
export type AppTarget =
  | string
  | {
      pathname?: string;
      query?: Record<string, string | number | boolean | null | undefined>;
      hash?: string;
    };

export type ResolvedTarget =
  | { external: true; href: string }
  /** `path` is the route path with its query and hash; `locale` the one to switch to. */
  | { external: false; path: string; locale: Locale | undefined };

const URL_SCHEME = /^[a-z][a-z\d+.-]*:/i;

export function isExternalTarget(target: string): boolean {
  return URL_SCHEME.test(target) || target.startsWith("//");
}

/** Removes a leading "/zh", "/en", "/ja" or "/ko" segment; what remains (or "/") is the route path. */
export function stripLocaleSegment(pathname: string): { pathname: string; locale: Locale | undefined } {
  for (const locale of LOCALES) {
    const segment = `/${locale}`;
    if (pathname === segment || pathname.startsWith(`${segment}/`)) {
      return { pathname: pathname.slice(segment.length) || "/", locale };
    }
  }
  return { pathname, locale: undefined };
}

function targetToString(target: AppTarget): string {
  if (typeof target === "string") return target;
  let text = target.pathname ?? "";
  const search = new URLSearchParams();
  for (const [name, value] of Object.entries(target.query ?? {})) {
    if (value !== null && value !== undefined) search.append(name, String(value));
  }
  const query = search.toString();
  if (query) text += `${text.includes("?") ? "&" : "?"}${query}`;
  if (target.hash) text += target.hash.startsWith("#") ? target.hash : `#${target.hash}`;
  return text;
}

/** An explicit `locale` wins over the target's locale segment. */
export function resolveAppTarget(target: AppTarget, locale?: Locale): ResolvedTarget {
  const text = targetToString(target);
  if (isExternalTarget(text)) return { external: true, href: text };
  const suffixAt = text.search(/[?#]/);
  const pathname = suffixAt < 0 ? text : text.slice(0, suffixAt);
  const suffix = suffixAt < 0 ? "" : text.slice(suffixAt);
  const stripped = stripLocaleSegment(pathname);
  return { external: false, path: stripped.pathname + suffix, locale: locale ?? stripped.locale };
}

/** A primary-button click without modifier keys: the only click that navigates in place. */
export function isPlainLeftClick(event: {
  button: number;
  metaKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
}): boolean {
  return event.button === 0 && !event.metaKey && !event.altKey && !event.ctrlKey && !event.shiftKey;
}

export function isAdminPath(path: string): boolean {
  return path.startsWith("/admin");
}
