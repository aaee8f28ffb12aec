// Every buyer screen in each language and theme: no text of another language
// where the interface does not call for it, and axe-core finds no serious or
// critical accessibility fault.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { mailsTo, rpcResult, sandboxPay, skipDailyNotice, waitFor } from "../lib/shop.js";

// Injected into the page by the test alone; the front end never ships it.
const AXE_SCRIPT = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const LOCALES = ["zh", "en", "ja", "ko"];
const BUYER_EMAIL = "sweep@example.com";

let service;
let browser;
let sessionToken;
let orderId;

// ------------------------------------------------------------ screens ----

// Each screen with what shows it is ready, in any language.
const SCREENS = [
  { name: "home", path: "/#/", ready: "[data-page=home] [data-product-id]" },
  { name: "categories", path: "/#/categories", ready: "[data-page=categories] a[href*='category/']" },
  { name: "category", path: "/#/category/other-accounts", ready: "[data-page=category] [data-product-id]" },
  { name: "base form", path: "/#/orders/buy/d-1", ready: "[data-page=product] input[type=email]" },
  { name: "legacy form", path: "/#/orders/buy/d-15", ready: "[data-page=product] input[type=email]" },
  { name: "supplier form", path: "/#/orders/buy/a-10", ready: "[data-page=product] input[type=email]" },
  { name: "order lookup", path: "/#/orders/search", ready: "[data-page=order-lookup] input" },
  { name: "order", path: () => `/#/orders/detail?order_id=${orderId}`, ready: "[data-order-id] textarea" },
  { name: "login", path: "/#/account", ready: "[data-page=account] input[type=email]" },
  {
    name: "account",
    path: "/#/account",
    ready: "[data-page=account] a[href*='account/recharge']",
    loggedIn: true,
  },
  { name: "recharge", path: "/#/account/recharge", ready: "[data-page=recharge] input", loggedIn: true },
  {
    name: "ledger",
    path: "/#/account/ledger",
    ready: "[data-page=ledger]",
    loggedIn: true,
  },
  { name: "security", path: "/#/account/security", ready: "[data-page=security] input", loggedIn: true },
  { name: "my orders", path: "/#/orders/search", ready: "[data-order]", loggedIn: true },
  { name: "download", path: "/#/download", ready: "[data-page=download] a, [data-page=download] button" },
  { name: "chat", path: "/#/", ready: "[role=dialog] textarea", chat: true },
];

// The screens a buyer passes through on a purchase, checked by axe in both themes.
const AXE_SCREENS = [
  "home",
  "category",
  "base form",
  "legacy form",
  "supplier form",
  "order",
  "login",
  "account",
  "chat",
];

async function openScreen(screen, { locale, theme }) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 900 },
    reducedMotion: "reduce",
  });
  await context.addInitScript(skipDailyNotice);
  await context.addInitScript(
    ({ locale, theme, token }) => {
      localStorage.setItem("morvik:locale", locale);
      localStorage.setItem("morvik:theme", theme);
      if (token) localStorage.setItem("morvik:customer:token", token);
    },
    { locale, theme, token: screen.loggedIn ? sessionToken : null },
  );
  const page = await context.newPage();
  const watch = watchPage(page);
  const path = typeof screen.path === "function" ? screen.path() : screen.path;
  await page.goto(service.url(path));
  if (screen.chat) {
    await page.locator("[data-page=home] [data-product-id]").first().waitFor();
    await page.locator(".support-chat-button").click();
  }
  await page.locator(screen.ready).first().waitFor();
  // Lists that arrive after the first answer (labels, the ticker) have settled.
  await page.waitForTimeout(500);
  return { page, watch, close: () => context.close() };
}

// ------------------------------------------------------------- scripts ----

const HAN = /\p{Script=Han}/u;
const KANA = /[\p{Script=Hiragana}\p{Script=Katakana}]/u;
const HANGUL = /\p{Script=Hangul}/u;
// A lower-case English word; capitalised names (Telegram, Gmail) are names, not language.
const ENGLISH_WORD = /(?<![\p{L}@.])[a-z]{3,}(?![\p{L}@])/u;
// Simplified Chinese characters that Japanese writes otherwise.
const SIMPLIFIED =
  /[们这说时为对发买卖单钱码账订购设联间题页网开关闭续选择请输认证验资额满历级货动邮务帐户]/u;

function foreign(locale, text) {
  if (/@|:\/\//.test(text)) return false;
  switch (locale) {
    case "en":
      return HAN.test(text) || KANA.test(text) || HANGUL.test(text);
    case "zh":
      return KANA.test(text) || HANGUL.test(text) || (!HAN.test(text) && ENGLISH_WORD.test(text));
    case "ja":
      return (
        HANGUL.test(text) ||
        SIMPLIFIED.test(text) ||
        (!HAN.test(text) && !KANA.test(text) && ENGLISH_WORD.test(text))
      );
    case "ko":
      return HAN.test(text) || KANA.test(text) || (!HANGUL.test(text) && ENGLISH_WORD.test(text));
  }
  return false;
}

// Texts of another language that the interface shows on purpose.
const ALLOWED = [
  // The catalogue's pickers (their names too) and the category badge: Chinese in zh, English in every other language.
  {
    locales: ["ja", "ko"],
    text: /^(All (categories|status)|Filter by (category|stock)|Instant · Self-service)$/,
  },
  // Product-page texts come from the built-in zh/en dictionary: English in ja and ko.
  {
    locales: ["ja", "ko"],
    text: /^(Product not found or delisted|Auto-delivery · Instant|Auto-Delivery|from .+)$/,
  },
  // The older product's payment picker is named in English in every language.
  { text: /^Payment method$/ },
  // The order page labels the e-mail row "邮箱" in every language.
  { locales: ["en", "ja", "ko"], screen: "order", text: /^邮箱$/ },
  // The chat asks the service for its questions and replies in zh, else en.
  { locales: ["ja", "ko"], screen: "chat", text: /./ },
  // The language menu names each language in itself.
  { text: /^(中文|English|日本語|한국어)$/ },
];

const allowed = (locale, screen, text) =>
  ALLOWED.some(
    (rule) =>
      (!rule.locales || rule.locales.includes(locale)) &&
      (!rule.screen || rule.screen === screen) &&
      rule.text.test(text),
  );

// Every text a buyer sees or hears: visible text and the names and hints of controls.
const visibleTexts = (page) =>
  page.evaluate(() => {
    const shown = (element) => element.checkVisibility({ visibilityProperty: true });
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      const text = node.textContent.trim();
      // The shop's own data (titles, labels, descriptions) comes in the language the
      // title and label choices pick, English where the shop has no text of the locale.
      if (text && element && !element.closest("script, style, textarea, [data-shop-text]") && shown(element))
        texts.push(text);
    }
    for (const element of document.body.querySelectorAll("[placeholder], [aria-label], [alt]")) {
      if (!shown(element)) continue;
      for (const name of ["placeholder", "aria-label", "alt"]) {
        const value = element.getAttribute(name)?.trim();
        if (value) texts.push(value);
      }
    }
    return texts;
  });

// ------------------------------------------------------------- set-up ----

async function mailedCode(address, seen) {
  const mails = await waitFor(async () => {
    const list = await mailsTo(service, address);
    return list.length > seen && list;
  }, `a code mail to ${address}`);
  return mails[0].text.match(/\b(\d{6})\b/)[1];
}

before(async () => {
  service = await startService();
  browser = await launchBrowser();
  const context = await browser.newContext();
  await context.addInitScript(skipDailyNotice);
  const page = await context.newPage();

  // A paid order of the buyer's, for the order page and the list of their orders.
  await page.goto(service.url("/#/orders/buy/d-1"));
  await page.getByPlaceholder("用于接收卡密与通知").fill(BUYER_EMAIL);
  await page.getByRole("button", { name: "法币支付" }).click();
  const created = rpcResult(page, service, "orders.create");
  await page.getByRole("button", { name: "提交订单" }).first().click();
  ({ order_id: orderId } = await created);
  await sandboxPay(service, orderId);
  await page.waitForURL((url) => url.hash.includes(orderId), { timeout: 15000 });

  // A session of the same buyer.
  await page.goto(service.url("/#/account"));
  const card = page.locator("main");
  await card.getByLabel("请输入邮箱").fill(BUYER_EMAIL);
  const seen = (await mailsTo(service, BUYER_EMAIL)).length;
  await card.getByRole("button", { name: "获取验证码" }).click();
  await card.getByLabel("请输入 6 位验证码").fill(await mailedCode(BUYER_EMAIL, seen));
  await card.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByText("登录成功").first().waitFor();
  sessionToken = await page.evaluate(() => localStorage.getItem("morvik:customer:token"));
  assert.ok(sessionToken);
  await context.close();
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

// -------------------------------------------------------------- tests ----

describe("buyer screens", () => {
  test("every screen speaks the interface's language", async () => {
    const found = [];
    for (const locale of LOCALES) {
      for (const screen of SCREENS) {
        const { page, watch, close } = await openScreen(screen, { locale, theme: "light" });
        for (const text of await visibleTexts(page))
          if (foreign(locale, text) && !allowed(locale, screen.name, text))
            found.push(`${locale} ${screen.name}: ${text}`);
        assert.deepEqual(watch.errors, [], `${locale} ${screen.name}`);
        await close();
      }
    }
    assert.deepEqual([...new Set(found)], [], found.join("\n"));
  });

  test("the service's refusal of what a form sent reads in the interface's language", async () => {
    for (const locale of LOCALES) {
      const legacyForm = SCREENS.find((screen) => screen.name === "legacy form");
      const { page, close } = await openScreen(legacyForm, { locale, theme: "light" });
      // Long enough for the service to refuse it, not for the form to notice.
      await page.locator("input[type=email]").fill(`${"a".repeat(250)}@example.com`);
      await page.locator("[data-page=product] [data-submit]").first().click();
      const toast = page.locator("[data-sonner-toast]").first();
      await toast.waitFor();
      const message = (await toast.innerText()).trim();
      assert.ok(!foreign(locale, message), `${locale}: ${message}`);
      await close();
    }
  });

  test("axe finds no serious or critical fault on any screen, light or dark", async () => {
    const found = [];
    for (const theme of ["light", "dark"]) {
      for (const screen of SCREENS.filter((screen) => AXE_SCREENS.includes(screen.name))) {
        const { page, close } = await openScreen(screen, { locale: "zh", theme });
        await page.addScriptTag({ path: AXE_SCRIPT });
        // Cards fade in: contrast is measured once every finite animation has ended.
        await page.waitForFunction(() =>
          document
            .getAnimations()
            .every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity),
        );
        const violations = await page.evaluate(async (pickers) => {
          const serious = ({ violations }) =>
            violations
              .filter((v) => v.impact === "serious" || v.impact === "critical")
              .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
          // The catalogue pickers are named for what they do ("filter by category")
          // while they show the current choice; that one rule skips them alone.
          const mismatch = "label-content-name-mismatch";
          return [
            ...serious(await window.axe.run(document, { rules: { [mismatch]: { enabled: false } } })),
            ...serious(await window.axe.run({ exclude: [pickers] }, { runOnly: [mismatch] })),
          ];
        }, "[data-catalogue-picker]");
        for (const violation of violations) found.push(`${theme} ${screen.name}: ${violation}`);
        await close();
      }
    }
    assert.deepEqual(found, [], found.join("\n"));
  });
});
