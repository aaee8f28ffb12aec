import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LocaleProvider, TextsContext, useLocale, useTexts } from "./locale-provider";
import type { Locale } from "./locales";

// Each locale module waits until the test lets it load (or fail).
const modules = vi.hoisted(() => {
  const gate = () => {
    let settle: (ok: boolean) => void = () => {};
    const settled = new Promise<boolean>((resolve) => (settle = resolve));
    return { settled, settle };
  };
  const gates = { zh: gate(), en: gate(), ja: gate(), ko: gate() };
  const load = async (locale: keyof typeof gates, texts: object) => {
    if (!(await gates[locale].settled)) throw new Error(`${locale} chunk failed`);
    return { default: texts };
  };
  return { gates, load };
});

vi.mock("../../locales/base", () => ({
  BaseTexts: {
    zh: { nav: { appTabs: { home: "首页", orders: "订单" } }, detail: { notFound: "商品不存在或已下架" } },
    en: {
      nav: { appTabs: { home: "Home", orders: "Orders" } },
      detail: { notFound: "Product not found or delisted" },
    },
  },
}));
vi.mock("../../locales/zh", () =>
  modules.load("zh", { nav: { appTabs: { orders: "我的订单" }, hello: "你好 {name}" } }),
);
vi.mock("../../locales/en", () =>
  modules.load("en", { nav: { appTabs: { orders: "My orders" }, hello: "Hi {name}" } }),
);
vi.mock("../../locales/ja", () =>
  modules.load("ja", { nav: { appTabs: { home: "ホーム" }, hello: "こんにちは {name}" } }),
);
vi.mock("../../locales/ko", () => modules.load("ko", { nav: { hello: "안녕 {name}" } }));

let setLocale: (locale: Locale) => void = () => {};

function Page() {
  const locale = useLocale();
  setLocale = locale.setLocale;
  const nav = useTexts("nav");
  const detail = useTexts("detail");
  return (
    <p>
      {[
        locale.locale,
        nav("appTabs.home"),
        nav("appTabs.orders"),
        nav("hello", { name: "Ann" }),
        detail("notFound"),
      ].join(" | ")}
    </p>
  );
}

function mount() {
  return render(
    <LocaleProvider>
      <Page />
    </LocaleProvider>,
  );
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("LocaleProvider", () => {
  it("renders nothing until the stored locale has loaded, then merges it over the English base", async () => {
    localStorage.setItem("morvik:locale", "ja");
    const { container } = mount();
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();

    modules.gates.ja.settle(true);
    expect(
      await screen.findByText("ja | ホーム | Orders | こんにちは Ann | Product not found or delisted"),
    ).toBeInTheDocument();
  });

  it("switches once the new locale's texts have loaded, and keeps the base texts when a load fails", async () => {
    modules.gates.zh.settle(true);
    mount();
    expect(
      await screen.findByText("zh | 首页 | 我的订单 | 你好 Ann | 商品不存在或已下架"),
    ).toBeInTheDocument();

    act(() => setLocale("en"));
    expect(localStorage.getItem("morvik:locale")).toBe("en");
    await act(async () => {});
    expect(screen.getByText(/^zh \|/)).toBeInTheDocument();
    modules.gates.en.settle(true);
    expect(
      await screen.findByText("en | Home | My orders | Hi Ann | Product not found or delisted"),
    ).toBeInTheDocument();

    const report = vi.spyOn(console, "error").mockImplementation(() => {});
    act(() => setLocale("ko"));
    modules.gates.ko.settle(false);
    expect(
      await screen.findByText("ko | Home | Orders | nav.hello | Product not found or delisted"),
    ).toBeInTheDocument();
    expect(report).toHaveBeenCalled();
  });

  it("lets a part bring texts of its own", async () => {
    modules.gates.zh.settle(true);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <LocaleProvider>
        <TextsContext.Provider
          value={{ locale: "en", texts: { nav: { appTabs: { home: "Dashboard", orders: "Orders" } } } }}
        >
          <Page />
        </TextsContext.Provider>
      </LocaleProvider>,
    );
    expect(await screen.findByText(/\| Dashboard \| Orders \|/)).toBeInTheDocument();
  });
});
