import IntlMessageFormat, { type Formatters, type PrimitiveType } from "intl-messageformat";

// Texts by namespace and dotted key, formatted as ICU messages.

/** A namespace table, a locale module or a merged set of namespaces. */
export type TextTree = { readonly [key: string]: unknown };
export type TextValues = Record<string, PrimitiveType>;

export interface TextFunction {
  /** The formatted text, or "namespace.key" when it is missing or malformed. */
  (key: string, values?: TextValues): string;
  /** The stored value unformatted (arrays and objects are read whole); undefined when missing. */
  raw(key: string): unknown;
  has(key: string): boolean;
}

/** Dates and times in texts are shown in the shop's time zone. */
export const TEXT_TIME_ZONE = "Asia/Shanghai";

function isPlainObject(value: unknown): value is TextTree {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** Objects merge member by member; any other value of `override` replaces the base value. */
export function mergeTexts(base: TextTree, override: TextTree | null | undefined): TextTree {
  if (!override) return base;
  const merged: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(override)) {
    const current = merged[key];
    merged[key] = isPlainObject(current) && isPlainObject(value) ? mergeTexts(current, value) : value;
  }
  return merged;
}

type Lookup = { found: true; value: unknown } | { found: false };

/** Walks a dotted key through nested objects and arrays ("steps.0"). */
export function lookupText(tree: unknown, key: string): Lookup {
  let node: unknown = tree;
  for (const step of key.split(".")) {
    if (Array.isArray(node)) {
      if (!/^\d+$/.test(step) || Number(step) >= node.length) return { found: false };
      node = node[Number(step)];
    } else if (isPlainObject(node) && Object.hasOwn(node, step)) {
      node = node[step];
    } else {
      return { found: false };
    }
  }
  return { found: true, value: node };
}

const dateTimeFormats = new Map<string, Intl.DateTimeFormat>();
const numberFormats = new Map<string, Intl.NumberFormat>();
const pluralRules = new Map<string, Intl.PluralRules>();

function memo<T>(cache: Map<string, T>, args: unknown[], make: () => T): T {
  const id = JSON.stringify(args);
  let made = cache.get(id);
  if (made === undefined) {
    made = make();
    cache.set(id, made);
  }
  return made;
}

const formatters: Formatters = {
  getNumberFormat: (locales, options) =>
    memo(
      numberFormats,
      [locales, options],
      () => new Intl.NumberFormat(locales, options as Intl.NumberFormatOptions),
    ),
  getDateTimeFormat: (locales, options) =>
    memo(
      dateTimeFormats,
      [locales, options],
      () => new Intl.DateTimeFormat(locales, { ...options, timeZone: TEXT_TIME_ZONE }),
    ),
  getPluralRules: (locales, options) =>
    memo(pluralRules, [locales, options], () => new Intl.PluralRules(locales, options)),
};

// Compiled messages, by locale and message; the tables are fixed, so this stays small.
const compiled = new Map<string, IntlMessageFormat>();

function compile(locale: string, message: string): IntlMessageFormat {
  const id = `${locale}\u0000${message}`;
  let format = compiled.get(id);
  if (!format) {
    // Tags are not used in the tables; "<" is plain text.
    format = new IntlMessageFormat(message, locale, undefined, { formatters, ignoreTag: true });
    compiled.set(id, format);
  }
  return format;
}

/** Formats one message; throws on a malformed message or a missing argument. */
export function formatMessage(locale: string, message: string, values?: TextValues): string {
  // Plain texts skip the parser and keep every character as written.
  if (!message.includes("{") && !message.includes("}")) return message;
  const out = compile(locale, message).format(values);
  return Array.isArray(out) ? out.join("") : String(out);
}

function reportMiss(fallback: string, reason: string, error?: unknown): void {
  console.error(`[texts] ${fallback}: ${reason}`, ...(error === undefined ? [] : [error]));
}

export function createTextFunction(locale: string, namespace: string, table: unknown): TextFunction {
  const text = (key: string, values?: TextValues): string => {
    const fallback = `${namespace}.${key}`;
    const hit = lookupText(table, key);
    if (!hit.found) {
      reportMiss(fallback, "missing");
      return fallback;
    }
    if (typeof hit.value !== "string") {
      reportMiss(fallback, "not a text");
      return fallback;
    }
    try {
      return formatMessage(locale, hit.value, values);
    } catch (error) {
      reportMiss(fallback, "cannot be formatted", error);
      return fallback;
    }
  };
  text.raw = (key: string): unknown => {
    const hit = lookupText(table, key);
    if (!hit.found) {
      reportMiss(`${namespace}.${key}`, "missing");
      return undefined;
    }
    return hit.value;
  };
  text.has = (key: string): boolean => lookupText(table, key).found;
  return text;
}
