import { act, cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BaseProducts } from "../core/rpc";
import { localDateText, NOTICE_LAST_SHOWN_KEY } from "./catalogue/daily-notice";
import { item } from "./catalogue/fixtures";
import { renderCatalogue, stubMedia } from "./catalogue-screens.test-helper";

const products: BaseProducts = {
  rate: 7,
  auditMode: false,
  items: [
    item({ id: "b", title: "Telegram 老号", titleEn: "Telegram aged", category: "telegram", minPrice: 2 }),
    item({ id: "a", title: "电报新号", category: "telegram", totalStock: 0 }),
    item({
      id: "c",
      title: "Gmail 邮箱",
      titleEn: "Gmail inbox",
      category: "gmail",
      subcategory: "aged",
      source: "accs",
      minPrice: 1.5,
      maxPrice: 3,
      rating: 4.75,
      rejectRate: 1.2,
      totalStock: 12,
    }),
  ],
};

const categories = [
  { code: "telegram", labelZh: "Telegram", labelEn: "Telegram" },
  { code: "gmail", labelZh: "谷歌邮箱", labelEn: "Gmail" },
];

const cards = () => [...document.querySelectorAll<HTMLElement>("[data-product-id]")];
const cardIds = () => cards().map((card) => card.dataset.productId);

beforeEach(() => {
  localStorage.clear();
  // Today's notice counts as shown; its own tests live apart.
  localStorage.setItem(NOTICE_LAST_SHOWN_KEY, localDateText(new Date()));
  stubMedia();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__MORVIK__;
  delete window.MorvikMobile;
});

describe("home page", () => {
  it("lists in-stock cards first, sold-out ones last and inert", async () => {
    renderCatalogue("/", { products, categories });
    await screen.findByText("共 3 个 · 显示 3 个");

    expect(cardIds()).toEqual(["b", "c", "a"]);
    const [telegram, gmail, soldOut] = cards();
    expect(telegram).toHaveAttribute("href", "/orders/buy/b");
    expect(telegram).toHaveAttribute("data-rave-soft", "");
    expect(telegram).not.toHaveAttribute("data-rave-edible");
    expect(soldOut!.tagName).not.toBe("A");
    expect(soldOut).toHaveAttribute("data-rave-edible", "");
    expect(within(soldOut!).getAllByText("已售罄")).toHaveLength(2);

    // Supplier card: yuan at the catalogue's rate, the higher price struck through, the platform named in the tag, rating, reject rate.
    expect(within(gmail!).getByText("¥10.50")).toBeInTheDocument();
    expect(within(gmail!).getByText("¥21.00").tagName).toBe("S");
    expect(within(gmail!).getByText("谷歌邮箱 · aged")).toBeInTheDocument();
    expect(within(gmail!).getByText("★ 4.8")).toBeInTheDocument();
    expect(within(gmail!).getByText("退货率 1.2%")).toBeInTheDocument();
    expect(within(gmail!).getByText("12")).toBeInTheDocument();
  });

  it("searches titles and shows the empty state when nothing matches", async () => {
    const user = userEvent.setup();
    renderCatalogue("/", { products, categories });
    const search = await screen.findByRole("searchbox", { name: "搜索商品名称、平台或关键词..." });

    await user.type(search, "  TELEGRAM ");
    expect(cardIds()).toEqual(["b"]);
    expect(screen.getByText("共 3 个 · 显示 1 个")).toBeInTheDocument();

    await user.type(search, "x");
    expect(cards()).toHaveLength(0);
    expect(screen.getByText("没有找到匹配的商品")).toBeInTheDocument();
    expect(screen.getByText("换个关键词或筛选条件试试")).toBeInTheDocument();
  });

  it("shows dollars and English titles outside zh", async () => {
    localStorage.setItem("morvik:locale", "en");
    renderCatalogue("/", { products, categories });
    await screen.findByText("3 total · 3 shown");
    expect(screen.getByText("Telegram aged")).toBeInTheDocument();
    expect(within(cards()[1]!).getByText("$1.50")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Filter by category" })).toHaveTextContent("All categories");
  });

  it("hides the pickers in audit mode and keeps that mode from the first answer", async () => {
    const { rpc } = renderCatalogue("/", { products: { ...products, auditMode: true }, categories });
    await screen.findByText("热门会员账号，即买即用");
    expect(screen.queryByRole("button", { name: "按分类筛选" })).toBeNull();
    expect(screen.queryByRole("button", { name: "按库存筛选" })).toBeNull();

    act(() => {
      rpc.queryClient.setQueryData([["unifiedProducts", "baseProducts"], { type: "query" }], products);
    });
    expect(screen.getByText("热门会员账号，即买即用")).toBeInTheDocument();
  });

  it("runs the ticker over the list repeated to fill the strip", async () => {
    renderCatalogue("/", {
      products,
      recent: [
        {
          email: "li.lei@example.com",
          num: 2,
          product: { title: "Telegram 老号", title_en: "Telegram aged" },
        },
        { email: null, num: 1, product: { title: "Gmail 邮箱" } },
        { email: "x@y.z", num: 5, product: { title: "电报新号" } },
      ],
    });
    const ticker = await screen.findByRole("region", { name: "最近成交" });
    const entries = within(ticker).getAllByRole("listitem", { hidden: true });
    expect(entries).toHaveLength(36);
    expect(entries[0]).toHaveTextContent("li.lei 购买了 2 个 Telegram 老号");
    expect(entries[1]).toHaveTextContent("匿名 购买了 1 个 Gmail 邮箱");
    expect(ticker.querySelector<HTMLElement>(".ticker-track")!.style.animationDuration).toBe("25.2s");
  });

  it("pages the desktop app's grid and pulls the page back when the list shrinks", async () => {
    window.__MORVIK__ = {};
    // jsdom: 1024 × 768 with the grid at the top, so three rows of four columns.
    const many: BaseProducts = {
      rate: 7,
      auditMode: false,
      items: Array.from({ length: 20 }, (_, i) => item({ id: `p${String(i).padStart(2, "0")}` })),
    };
    const user = userEvent.setup();
    renderCatalogue("/", { products: many });

    await waitFor(() => expect(cards()).toHaveLength(12));
    expect(screen.getByText("第1 / 2页")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "‹ 上一页" })).toBeDisabled();

    await user.click(screen.getByRole("button", { name: "下一页 ›" }));
    expect(cardIds()).toEqual(["p12", "p13", "p14", "p15", "p16", "p17", "p18", "p19"]);
    expect(screen.getByRole("button", { name: "下一页 ›" })).toBeDisabled();

    await user.type(screen.getByRole("searchbox"), "商品 p0");
    expect(cardIds()).toHaveLength(10);
    expect(screen.queryByText(/页$/)).toBeNull();
  });

  it("gives the mobile app a search field and platform chips, without the notice", async () => {
    window.MorvikMobile = { isNativePlatform: () => true };
    const user = userEvent.setup();
    renderCatalogue("/", { products, categories });
    const search = await waitFor(() => {
      const field = document.getElementById("home-product-search");
      expect(field).not.toBeNull();
      return field!;
    });
    expect(search).toHaveAttribute("placeholder", "搜索商品名称、平台或关键词...");
    expect(screen.queryByRole("button", { name: "购买须知" })).toBeNull();

    const chips = screen.getAllByRole("button", { pressed: false });
    expect(chips.map((chip) => chip.textContent)).toEqual(["Telegram", "谷歌邮箱"]);
    await user.click(screen.getByRole("button", { name: "Telegram" }));
    expect(cardIds()).toEqual(["b", "a"]);
    await user.click(screen.getByRole("button", { name: "全部" }));
    expect(cardIds()).toEqual(["b", "c", "a"]);
  });
});

describe("category pages", () => {
  it("shows a platform's banner, products leading to /buy/, and its questions", async () => {
    renderCatalogue("/category/telegram", { products, categories });
    const breadcrumb = await screen.findByRole("navigation", { name: "面包屑导航" });
    expect(within(breadcrumb).getByRole("link", { name: "首页" })).toHaveAttribute("href", "/");
    expect(breadcrumb).toHaveTextContent("首页/Telegram");

    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Telegram账号购买");
    expect(screen.getByText("共 1 款在售")).toBeInTheDocument();
    expect(cardIds()).toEqual(["b", "a"]);
    expect(cards()[0]).toHaveAttribute("href", "/buy/b");
    expect(screen.getByRole("heading", { name: "常见问题" })).toBeInTheDocument();
    expect(screen.getByText("付款后多久能收到账号？")).toBeInTheDocument();
  });

  it("shows the empty state for a slug no category has", async () => {
    renderCatalogue("/category/myspace", { products, categories });
    await screen.findByText("该分类暂无在售商品");
    expect(screen.getByRole("link", { name: "查看全部商品" })).toHaveAttribute("href", "/");
    expect(cards()).toHaveLength(0);
  });

  it("lists the categories in the service's order, named per locale", async () => {
    localStorage.setItem("morvik:locale", "ja");
    renderCatalogue("/categories", { categories: [...categories, { code: "games", labelZh: "游戏账号" }] });
    const links = await screen.findAllByRole("link");
    expect(links.map((link) => [link.textContent, link.getAttribute("href")])).toEqual([
      ["Telegram", "/category/telegram"],
      ["Gmail", "/category/gmail"],
      ["游戏账号", "/category/games"],
    ]);
  });
});
