import { describe, expect, it, vi } from "vitest";
import { createLocaleModuleLoader, localeModules, textsFor } from "./locale-modules";
import { createTextFunction } from "./texts";

describe("locale modules", () => {
  it("in ja, reads detail from the English base texts", async () => {
    const texts = textsFor("ja", await localeModules.load("ja"));
    expect(createTextFunction("ja", "detail", texts.detail)("notFound")).toBe(
      "Product not found or delisted",
    );
  });

  it("loads each module once, and tries again after a failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const zh = { nav: { home: "首页" } };
    let fail = true;
    const importZh = vi.fn(async () => {
      if (fail) throw new Error("chunk unavailable");
      return { default: zh };
    });
    const never = () => new Promise<never>(() => {});
    const loader = createLocaleModuleLoader({ zh: importZh, en: never, ja: never, ko: never });

    expect(await loader.load("zh")).toBeNull();
    expect(loader.loaded("zh")).toBeUndefined();
    fail = false;
    const [first, second] = await Promise.all([loader.load("zh"), loader.load("zh")]);
    expect(first).toBe(zh);
    expect(second).toBe(zh);
    expect(await loader.load("zh")).toBe(zh);
    expect(importZh).toHaveBeenCalledTimes(2);
    vi.restoreAllMocks();
  });
});
