// The storefront against the real service with the demo shop: the catalogue,
// the category pages and the three purchase forms with their checks.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { DESKTOP_UA, MOBILE_UA, simulateDesktopShell, skipDailyNotice } from "../lib/shop.js";

const SHOTS = "/tmp/shots-catalogue";
// Everything the demo shop lists: 20 own products and 17 supplier items (one
// more waits for staff to review its merge, and is not sold until then).
const ITEM_COUNT = 37;

let service;
let browser;

before(async () => {
  service = await startService();
  browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

// A page in the given locale and theme with today's purchase notice already seen.
async function openPage({
  locale = "zh",
  theme = "light",
  userAgent,
  viewport = { width: 1280, height: 900 },
  init,
} = {}) {
  const context = await browser.newContext({ userAgent, viewport, reducedMotion: "reduce" });
  await context.addInitScript(skipDailyNotice);
  await context.addInitScript(
    ({ locale, theme }) => {
      localStorage.setItem("morvik:locale", locale);
      localStorage.setItem("morvik:theme", theme);
    },
    { locale, theme },
  );
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const watch = watchPage(page);
  return { page, watch, close: () => context.close() };
}

const cardIds = (page) =>
  page.$$eval("[data-page] [data-product-id]", (cards) =>
    cards.map((card) => card.getAttribute("data-product-id")),
  );

async function openHome(page) {
  await page.goto(service.url("/#/"));
  await page.locator("[data-product-id]").first().waitFor();
}

// Cards fade in one after another; a picture waits until the last has arrived.
const cardsSettled = (page) =>
  page.waitForFunction(() =>
    [...document.querySelectorAll("[data-product-id]")].every((card) =>
      card.getAnimations().every((animation) => animation.playState === "finished"),
    ),
  );

describe("catalogue", () => {
  test("the home page lists every product, in stock first, and searches and filters them", async () => {
    const { page, watch, close } = await openPage();
    await openHome(page);
    const ids = await cardIds(page);
    assert.equal(ids.length, ITEM_COUNT);
    assert.ok(await page.getByText(`共 ${ITEM_COUNT} 个 · 显示 ${ITEM_COUNT} 个`).isVisible());
    // Sold-out cards come last and open nothing.
    const soldOut = await page.$$eval("[data-product-id][aria-disabled]", (cards) =>
      cards.map((c) => c.dataset.productId),
    );
    assert.ok(soldOut.length >= 3);
    assert.deepEqual(ids.slice(-soldOut.length), soldOut);
    assert.ok(soldOut.includes("d-9") && soldOut.includes("a-7"));
    // The recent-purchases ticker shows masked buyers only.
    const ticker = await page.getByText("最近成交").locator("..").innerText();
    assert.doesNotMatch(ticker, /@/);

    const search = page.getByRole("searchbox", { name: "搜索商品名称、平台或关键词..." });
    await search.fill("gmail");
    assert.deepEqual(await cardIds(page), ["d-2"]);
    await search.fill("no such thing");
    await page.getByText("没有找到匹配的商品").waitFor();
    await search.fill("");

    await page.getByRole("button", { name: "按分类筛选" }).click();
    await page.getByRole("menuitem", { name: "Telegram" }).click();
    assert.deepEqual(await cardIds(page), ["d-1"]);
    // A platform with subcategories opens its submenu; "all" chooses the platform.
    await page.getByRole("button", { name: "按分类筛选" }).click();
    await page.getByRole("menuitem", { name: "游戏账号" }).click();
    await page.getByRole("menuitem", { name: "全部游戏账号" }).click();
    assert.deepEqual((await cardIds(page)).sort(), ["a-6", "a-7", "d-8", "d-9"]);

    await page.getByRole("button", { name: "按库存筛选" }).click();
    await page.getByRole("menuitem", { name: "缺货" }).click();
    assert.deepEqual((await cardIds(page)).sort(), ["a-7", "d-9"]);
    await page.getByText(`共 ${ITEM_COUNT} 个 · 显示 2 个`).waitFor();

    // An in-stock card opens its purchase page.
    await page.getByRole("button", { name: "按库存筛选" }).click();
    await page.getByRole("menuitem", { name: "缺货" }).click();
    await page.locator('[data-product-id="d-8"]').click();
    await page.waitForFunction(() => location.hash === "#/orders/buy/d-8");
    assert.deepEqual(watch.errors, []);
    await close();
  });

  test("the desktop app pages the catalogue", async () => {
    const { page, watch, close } = await openPage({
      userAgent: DESKTOP_UA,
      viewport: { width: 1280, height: 800 },
      init: simulateDesktopShell,
    });
    await openHome(page);
    const pager = page.locator("[data-pager]");
    await pager.waitFor();
    const indicator = await pager.innerText();
    const [, pages] = indicator.match(/第1 \/ (\d+)页/) ?? [];
    assert.ok(Number(pages) >= 2, indicator);
    const first = await cardIds(page);
    assert.ok(first.length >= 5 && first.length % 5 === 0, `five columns, whole rows: ${first.length}`);
    assert.equal(Number(pages), Math.ceil(ITEM_COUNT / first.length));
    assert.ok(await page.getByRole("button", { name: "‹ 上一页" }).isDisabled());

    await page.getByRole("button", { name: "下一页 ›" }).click();
    await pager.getByText(`第2 / ${pages}页`).waitFor();
    const second = await cardIds(page);
    assert.ok(second.every((id) => !first.includes(id)));
    // The hero and ticker stay out of the app.
    assert.equal(await page.getByRole("region", { name: "最近成交" }).isVisible(), false);
    assert.deepEqual(watch.errors, []);
    await close();
  });

  test("the categories index and a category page", async () => {
    const { page, close } = await openPage();
    await page.goto(service.url("/#/categories"));
    await page.getByText("13 个分类").waitFor();
    await page.getByRole("link", { name: "Telegram" }).first().click();
    await page.waitForFunction(() => location.hash === "#/category/telegram");
    await page.getByText("Telegram账号购买").waitFor();
    await page.getByText("共 1 款在售").waitFor();
    assert.deepEqual(await cardIds(page), ["d-1"]);
    assert.ok(await page.getByRole("navigation", { name: "面包屑导航" }).getByText("首页").isVisible());

    await page.goto(service.url("/#/category/no-such-platform"));
    await page.getByText("该分类暂无在售商品").waitFor();
    await close();
  });

  test("home page screenshots, zh light and en dark", async () => {
    for (const [locale, theme] of [
      ["zh", "light"],
      ["en", "dark"],
    ]) {
      const { page, close } = await openPage({ locale, theme });
      await openHome(page);
      await cardsSettled(page);
      await page.screenshot({ path: `${SHOTS}/home-${locale}-${theme}.png`, fullPage: false });
      await close();
    }
  });
});

describe("purchase forms", () => {
  const toast = (page, text) => page.locator("[data-sonner-toast]", { hasText: text }).waitFor();

  test("the base form: types, paged variants, batch rule and its checks", async () => {
    const { page, watch, close } = await openPage();
    await page.goto(service.url("/#/orders/buy/d-1"));
    const types = page.getByRole("group", { name: "选择类型" });
    const variants = page.getByRole("group", { name: "选择款式" });
    await variants.waitFor();
    assert.equal(await types.getByRole("button").count(), 2);
    assert.equal(await variants.getByRole("button").count(), 5);
    assert.ok(await variants.getByRole("button", { name: /巴西/ }).isDisabled());
    await page.getByRole("button", { name: "下一页", exact: true }).click();
    await page.getByText("2 / 2", { exact: true }).waitFor();
    assert.equal(await variants.getByRole("button").count(), 3);

    // Quantity above the stock, with the balance chosen.
    await variants.getByRole("button", { name: /哈萨克斯坦/ }).click();
    const quantity = page.getByLabel("购买数量");
    await quantity.fill("5");
    await page.getByRole("button", { name: "提交订单" }).click();
    await toast(page, "库存不足");
    await quantity.fill("0");
    await page.getByText("请输入有效的数量").waitFor();

    // A supplier variant that takes no orders now.
    await types.getByRole("button", { name: /TData 直登号/ }).click();
    await variants.getByRole("button", { name: /欧洲 TData/ }).click();
    await page.getByText("该款式当前暂时缺货,请稍后再试或选择其他款式。").waitFor();
    assert.ok(await page.getByRole("button", { name: "暂时缺货" }).isDisabled());
    await page.screenshot({ path: `${SHOTS}/base-zh-light.png`, fullPage: true });

    // Batch rule: from 3 in steps of 2; WeChat Pay prices in yuan at the shop's rate.
    await page.goto(service.url("/#/orders/buy/2"));
    await page
      .getByRole("group", { name: "选择类型" })
      .getByRole("button", { name: /批量 Gmail/ })
      .click();
    assert.equal(await quantity.inputValue(), "3");
    await page.getByText("最少 3 个,每 2 个递增").waitFor();
    await quantity.fill("4");
    await page.getByText("数量需满足起订要求(最少 3 个,每 2 个递增)").waitFor();
    await quantity.fill("7");
    assert.equal(await page.getByText("数量需满足起订要求(最少 3 个,每 2 个递增)").count(), 0);
    await page.getByText("共 7 个").waitFor();
    await page.getByText("$4.55").first().waitFor();
    await page.getByRole("button", { name: "法币支付" }).click();
    await page.getByText("¥32.76").first().waitFor(); // 0.65 × 7 × 7.2
    await page.getByPlaceholder("用于接收卡密与通知").fill("buyer@");
    await page.getByText("请输入有效的邮箱").waitFor();
    await page.getByRole("button", { name: "提交订单" }).click();
    await toast(page, "请输入有效的邮箱");
    assert.deepEqual(watch.errors, []);
    await close();
  });

  test("the older product: Markdown with raw HTML shown as text, and the 20-unit limit", async () => {
    const { page, watch, close } = await openPage();
    await page.goto(service.url("/#/orders/buy/d-15"));
    await page.getByText("商品详情").waitFor();
    const detail = page
      .locator("div", { has: page.getByText("商品详情") })
      .filter({ hasText: "使用说明" })
      .last();
    await detail.getByText("<b>请在 24 小时内兑换</b>", { exact: false }).waitFor();
    assert.equal(await page.locator("b", { hasText: "请在 24 小时内兑换" }).count(), 0);
    assert.equal(await page.locator("script", { hasText: "alert" }).count(), 0);
    await page.getByText("¥15", { exact: true }).waitFor();
    await page.getByText("¥25", { exact: true }).waitFor();

    const quantity = page.getByLabel("购买数量");
    const email = page.getByPlaceholder("用于接收卡密与通知");
    await page.getByRole("button", { name: "提交订单" }).click();
    await toast(page, "请输入有效的邮箱");
    await email.fill("buyer@example.com");
    await quantity.fill("21");
    await page.getByRole("button", { name: "提交订单" }).click();
    await toast(page, "请输入有效的数量");
    await quantity.fill("01");
    await page.getByText("请输入有效的数量").first().waitFor();
    await page.screenshot({ path: `${SHOTS}/legacy-zh-light.png`, fullPage: true });

    // Stock 8: asking for more is a stock problem.
    await page.goto(service.url("/#/orders/buy/19"));
    await page.getByText("知乎盐选会员兑换码").first().waitFor();
    await page.getByPlaceholder("用于接收卡密与通知").fill("buyer@example.com");
    await page.getByLabel("购买数量").fill("9");
    await page.getByRole("button", { name: "提交订单" }).click();
    await toast(page, "库存不足");
    assert.deepEqual(watch.errors, []);
    await close();
  });

  test("the supplier item: price range, rating and the form's error line", async () => {
    const { page, watch, close } = await openPage();
    await page.goto(service.url("/#/orders/buy/a-10"));
    await page.getByText("Claude Pro 账号").first().waitFor();
    await page.getByText("¥115.20 ~ ¥136.80").waitFor();
    await page.getByText("★ 4.9").waitFor();
    await page.getByText("退货率 0.3%").waitFor();
    await page.getByRole("button", { name: "提交订单" }).click();
    await page.getByText("请输入有效的邮箱").waitFor();
    await page.getByPlaceholder("用于接收卡密与通知").fill("buyer@example.com");
    await page.getByLabel("购买数量").fill("7");
    await page.getByRole("button", { name: "提交订单" }).click();
    await page.getByText("库存不足").waitFor();
    await page.screenshot({ path: `${SHOTS}/supplier-zh-light.png`, fullPage: true });

    for (const id of ["x-1", "012", "d-999", "a-999"]) {
      await page.goto(service.url(`/#/orders/buy/${id}`));
      await page.getByText("商品不存在或已下架").waitFor();
    }
    assert.deepEqual(watch.errors, []);
    await close();
  });

  test("forms in English and dark", async () => {
    const { page, close } = await openPage({ locale: "en", theme: "dark" });
    for (const [id, name, ready] of [
      ["d-1", "base", "Protocol (session + json)"],
      ["d-15", "legacy", "How to redeem"],
      ["a-10", "supplier", "Claude Pro Accounts"],
    ]) {
      await page.goto(service.url(`/#/orders/buy/${id}`));
      await page.getByText(ready).first().waitFor();
      await page.screenshot({ path: `${SHOTS}/${name}-en-dark.png`, fullPage: true });
    }
    await close();
  });

  test("the mobile app's sticky checkout bar replaces the submit button", async () => {
    const { page, watch, close } = await openPage({
      userAgent: MOBILE_UA,
      viewport: { width: 390, height: 844 },
    });
    await page.goto(service.url("/#/orders/buy/d-2"));
    const bar = page.locator("[data-sticky-checkout-bar]");
    await bar.waitFor();
    await bar.getByText("新注册 Gmail · ×1").waitFor();
    await bar.getByText("$0.85").waitFor();
    // The form's own button is not drawn and the tab bar steps aside.
    assert.equal(await page.getByRole("button", { name: "提交订单" }).count(), 1);
    assert.equal(await page.locator("nav.mobile-tabbar").count(), 0);
    await page.getByLabel("购买数量").fill("4");
    await bar.getByText("$3.40").waitFor();
    assert.ok(await bar.getByRole("button", { name: "提交订单" }).isEnabled());
    await page.screenshot({ path: `${SHOTS}/mobile-base-zh-light.png` });

    // Leaving the form brings the tab bar back.
    await page.goto(service.url("/#/"));
    await page.locator("nav.mobile-tabbar").waitFor();
    assert.deepEqual(watch.errors, []);
    await close();
  });
});
