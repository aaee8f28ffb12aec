import IntlMessageFormat from "intl-messageformat";
import { describe, expect, it } from "vitest";
import { BaseTexts } from "./base";
import en from "./en";
import ja from "./ja";
import ko from "./ko";
import zh from "./zh";

const tables = { zh, en, ja, ko } as const;
const locales = Object.keys(tables) as (keyof typeof tables)[];
const namespaces = Object.keys(zh) as (keyof typeof zh)[];

type Element = ReturnType<IntlMessageFormat["getAst"]>[number];

// Every container and leaf as "path kind"; arrays carry their length so a missing element shows.
function shape(value: unknown, path = "", out: string[] = []): string[] {
  if (typeof value === "string") out.push(`${path} text`);
  else if (Array.isArray(value)) {
    out.push(`${path} array(${value.length})`);
    value.forEach((item, i) => shape(item, `${path}.${i}`, out));
  } else if (value !== null && typeof value === "object") {
    out.push(`${path} object`);
    for (const [key, item] of Object.entries(value)) shape(item, path ? `${path}.${key}` : key, out);
  } else out.push(`${path} ${typeof value}`);
  return out.sort();
}

function texts(value: unknown, path = "", out = new Map<string, string>()): Map<string, string> {
  if (typeof value === "string") out.set(path, value);
  else if (value !== null && typeof value === "object")
    for (const [key, item] of Object.entries(value)) texts(item, path ? `${path}.${key}` : key, out);
  return out;
}

function argumentNames(elements: Element[], out = new Set<string>()): Set<string> {
  for (const element of elements) {
    if ("options" in element)
      for (const option of Object.values(element.options)) argumentNames(option.value, out);
    if ("children" in element) argumentNames(element.children, out);
    if (element.type >= 1 && element.type <= 6 && "value" in element) out.add(element.value);
  }
  return out;
}

// Parses and formats the text once with placeholder values; returns its sorted argument names.
function checkMessage(text: string, locale: string): string[] {
  const message = new IntlMessageFormat(text, locale);
  const names = [...argumentNames(message.getAst())].sort();
  message.format(Object.fromEntries(names.map((name) => [name, "7"])));
  return names;
}

describe("locale tables", () => {
  it("offer the namespaces the text provider loads", () => {
    expect(namespaces.sort()).toEqual(
      [
        "account",
        "admin",
        "appHeader",
        "appUpdate",
        "buy",
        "category",
        "common",
        "download",
        "home",
        "nav",
        "order",
        "support",
      ].sort(),
    );
  });

  describe.each(namespaces)("namespace %s", (namespace) => {
    it("has the same keys, nesting and array lengths in every locale", () => {
      const expected = shape(zh[namespace]);
      for (const locale of locales) expect(shape(tables[locale][namespace]), locale).toEqual(expected);
    });

    it("holds valid ICU messages using the same arguments in every locale", () => {
      const reference = texts(zh[namespace]);
      for (const locale of locales) {
        for (const [key, text] of texts(tables[locale][namespace])) {
          const where = `${locale} ${namespace}.${key}`;
          expect(() => checkMessage(text, locale), where).not.toThrow();
          expect(checkMessage(text, locale), where).toEqual(checkMessage(reference.get(key)!, "zh"));
        }
      }
    });
  });
});

describe("built-in base texts", () => {
  it("have the same keys in zh and en", () => {
    expect(shape(BaseTexts.en)).toEqual(shape(BaseTexts.zh));
  });

  it("are valid ICU messages with the same arguments in zh and en", () => {
    const reference = texts(BaseTexts.zh);
    for (const [key, text] of texts(BaseTexts.en)) {
      expect(checkMessage(text, "en"), key).toEqual(checkMessage(reference.get(key)!, "zh"));
    }
  });

  it("agree with the locale tables wherever both define a text", () => {
    for (const locale of ["zh", "en"] as const) {
      const table = texts(tables[locale]);
      for (const [key, text] of texts(BaseTexts[locale])) {
        if (table.has(key)) expect(text, `${locale} ${key}`).toBe(table.get(key));
      }
    }
  });

  it("only extend the locale tables with the namespaces they alone provide", () => {
    const shared = Object.keys(BaseTexts.zh).filter((ns) => ns in zh);
    const table = texts(zh);
    for (const ns of shared) {
      for (const key of texts(BaseTexts.zh[ns as keyof typeof BaseTexts.zh]).keys())
        expect(table.has(`${ns}.${key}`), `${ns}.${key}`).toBe(true);
    }
  });
});
