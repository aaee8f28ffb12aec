// The products panel in the browser against the real service in sandbox
// mode: a product made with the manual form (its picture uploaded) is on
// the storefront, and a product bound to a supplier subcategory sells at the
// price its sell ratio gives.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { sandboxAiControl, signInStaffByCode, skipDailyNotice, waitFor } from "../lib/shop.js";

const STAFF = "products-ops@example.com";
// The smallest PNG: one transparent pixel.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=",
  "base64",
);

let service;
let browser;
let token;

async function openContext({ locale = "zh" } = {}) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } });
  await context.addInitScript(
    ([t, email, l]) => {
      localStorage.setItem("morvik:admin:token", t);
      localStorage.setItem("morvik:admin:email", email);
      localStorage.setItem("morvik:locale", l);
    },
    [token, STAFF, locale],
  );
  await context.addInitScript(skipDailyNotice);
  return context;
}

async function productsPanel(tab, { locale = "zh" } = {}) {
  const context = await openContext({ locale });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url(`/#/admin?p=products`));
  const panel = page.locator('section.admin-panel[data-panel="products"]');
  await panel.waitFor();
  if (tab) await panel.getByRole("tab", { name: tab }).click();
  const toast = (text) => page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();
  return { context, page, panel, watch, toast };
}

// The storefront's card of a product, by its title, on a page of its own
// (a buyer arriving now, not the console's cached answers).
async function storefrontCard(context, title, { locale } = {}) {
  const page = await context.newPage();
  await page.goto(service.url(locale ? `/#/${locale}` : "/#/"));
  const card = page.locator("[data-page=home] [data-product-id]", { hasText: title }).first();
  await card.waitFor();
  // Prices count up once the card is on screen.
  await card.scrollIntoViewIfNeeded();
  return card;
}

before(async () => {
  service = await startService({ extraArgs: ["--staff-email", STAFF] });
  browser = await launchBrowser();
  const context = await browser.newContext();
  token = await signInStaffByCode(service, STAFF, await context.newPage());
  await context.close();
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

test("a product made with the manual form, picture uploaded, is on the storefront", async () => {
  const { context, page, panel, watch, toast } = await productsPanel("添加商品");
  await panel.getByRole("button", { name: "手动表单" }).click();
  const form = panel.locator('[data-form="create"]');
  await form.locator('input[name="title"]').fill("手动上架 Telegram 老号");
  await form.locator('input[name="price"]').fill("12.5");
  await form.locator('input[name="originPrice"]').fill("20");

  // Checks run in order: the picture is still missing.
  await form.getByRole("button", { name: "添加商品" }).click();
  await toast("图片不能为空");

  await form
    .getByTestId("product-image-file")
    .setInputFiles({ name: "../../etc/cover.png", mimeType: "image/png", buffer: PNG });
  await toast("图片已上传");
  const address = await form.locator('input[name="image"]').inputValue();
  assert.match(address, /^\/api\/support\/images\/[0-9a-f]{32}\.png$/);
  await form.locator("img.products-thumb").waitFor();
  const served = await page.request.get(service.url(address));
  assert.equal(served.headers()["content-type"], "image/png");

  await form.getByRole("textbox", { name: "段落 1" }).fill("**即买即用**,自动发货");
  await form.locator('input[name="stock"]').fill("5");
  // Title and segments translated before saving.
  await form.getByRole("button", { name: "翻译为英文" }).click();
  await toast("翻译成功");
  const titleEn = await form.locator('input[name="titleEn"]').inputValue();
  assert.ok(titleEn.trim(), "an English title");
  await form.getByText(/^EN: /).first().waitFor();
  await form.getByRole("button", { name: "添加商品" }).click();
  await toast("已添加「手动上架 Telegram 老号」");

  await storefrontCard(context, "手动上架 Telegram 老号");
  const english = await openContext({ locale: "en" });
  await storefrontCard(english, titleEn);
  await english.close();

  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("a bound product sells at cost × its sell ratio, and follows a ratio change", async () => {
  // A plain product first, through the same form.
  const { context, page, panel, watch, toast } = await productsPanel("添加商品");
  await panel.getByRole("button", { name: "手动表单" }).click();
  const form = panel.locator('[data-form="create"]');
  await form.locator('input[name="title"]').fill("Instagram 绑定测试号");
  await form.locator('input[name="price"]').fill("30");
  await form.locator('input[name="originPrice"]').fill("40");
  await form.locator('input[name="image"]').fill("/api/support/images/00000000000000000000000000000000.png");
  await form.getByRole("textbox", { name: "段落 1" }).fill("手机验证号");
  await form.getByRole("button", { name: "添加商品" }).click();
  await toast("已添加「Instagram 绑定测试号」");

  await panel.getByRole("tab", { name: "全部商品" }).click();
  await panel.locator(".upl-search").fill("Instagram 绑定测试号");
  const row = panel.locator(".upl-base", { hasText: "Instagram 绑定测试号" });
  await row.waitFor();
  await row.getByRole("button", { name: "添加绑定" }).click();
  await row.getByLabel("绑定供应商").selectOption({ label: "AccsMarket" });
  // The platform is guessed from the title.
  await waitFor(
    async () => (await row.getByLabel("平台").inputValue()) === "instagram",
    "the guessed platform",
  );
  await row.getByLabel("对外子分类").selectOption("PVA");
  await row.locator(".upl-add-binding").getByRole("button", { name: "添加绑定" }).click();
  await toast("绑定已添加");

  // The demo's Instagram PVA item costs $0.35: × 2 is below a dollar, so $1.70.
  const rate = 7.2; // the demo shop's exchange rate
  const yuan = (usd) => `¥${(usd * rate).toFixed(2)}`;
  await row.locator(".upl-sub-price", { hasText: yuan(1.7) }).waitFor();
  let card = await storefrontCard(context, "Instagram 绑定测试号");
  await card.getByText(yuan(1.7)).waitFor();

  const sell = row.getByLabel("售价×");
  await sell.fill("4");
  await sell.blur();
  await row.locator(".upl-sub-price", { hasText: yuan(1.4) }).waitFor();
  card = await storefrontCard(context, "Instagram 绑定测试号");
  await card.getByText(yuan(1.4)).waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("the AI assistant makes a product from one sentence, bound to the chosen source", async () => {
  const { context, panel, watch, toast } = await productsPanel("添加商品");
  const ai = panel.getByTestId("ai-create");
  await ai.getByRole("button", { name: "✨ 开始 AI 分析" }).click();
  await toast("请先描述想添加的商品");
  await ai.getByRole("button", { name: "Instagram 2018-2020 老号" }).click();
  await ai.getByRole("button", { name: "✨ 开始 AI 分析" }).click();

  // The matching streams into the live log, then the sources are listed.
  const candidates = ai.getByTestId("ai-candidate");
  await candidates.first().waitFor();
  assert.match(await ai.getByTestId("ai-log").textContent(), /货源匹配中/);
  const boxes = candidates.locator('input[type="checkbox"]');
  for (let i = 0; i < (await boxes.count()); i++) await boxes.nth(i).uncheck();
  await candidates.filter({ hasText: "手机验证号" }).first().locator('input[type="checkbox"]').check();
  await ai.getByRole("button", { name: "生成 1 个商品草稿 →" }).click();

  const draft = ai.getByTestId("ai-draft");
  const title = draft.getByRole("textbox", { name: "标题", exact: true });
  await waitFor(async () => (await title.inputValue()).includes("精选账号"), "the drafted title");
  const name = `AI ${await title.inputValue()}`;
  await title.fill(name);
  // Costs in yuan at the list's rate (the demo's 7.2).
  assert.match(await draft.getByTestId("ai-price-line").textContent(), /汇率 7\.2/);

  await draft.getByRole("button", { name: "创建商品并绑定货源" }).click();
  await toast("请先选择或生成商品图");
  await draft.getByRole("button", { name: "✨ AI 生图" }).click();
  await draft.getByRole("button", { name: "✨ 生成 4 张" }).click();
  await toast("已生成 4 张候选图");
  await draft.locator(".ai-picture-choice").first().waitFor();
  await draft.getByRole("button", { name: "创建商品并绑定货源" }).click();
  await ai.getByTestId("ai-result").getByText("商品创建成功").waitFor();
  await ai.getByRole("button", { name: "查看商品列表" }).click();

  await panel.locator(".upl-search").fill(name);
  const row = panel.locator(".upl-base", { hasText: name });
  await row.waitFor();
  await row.getByText(/已绑定 1 条/).waitFor();
  await storefrontCard(context, name);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("condensed names: a batch survives a reload, resumes, and the promoted names reach the storefront", async () => {
  // Each model call takes a while, so that the page can be reloaded mid-run.
  await sandboxAiControl(service, { delayMs: 1500 });
  const { context, page, panel, watch, toast } = await productsPanel("全部商品");
  const open = async () => {
    await panel.getByRole("button", { name: "AI 精简款式名" }).click();
    return panel.getByTestId("condense-tool");
  };
  let tool = await open();
  await tool.getByTestId("condense-row").first().waitFor({ timeout: 20000 });
  const saved = await page.evaluate(() => JSON.parse(sessionStorage.getItem("morvik:condense:progress")));
  assert.ok(Number.isInteger(saved.cursor.g) && saved.done > 0, "progress kept in the session");

  await page.reload();
  await panel.waitFor();
  tool = await open();
  await tool
    .getByTestId("condense-status")
    .getByText(/勾选后点应用|全部存为草稿/)
    .waitFor({ timeout: 60000 });
  assert.equal(await page.evaluate(() => sessionStorage.getItem("morvik:condense:progress")), null);
  await sandboxAiControl(service, { delayMs: 0 });

  // Every draft, those saved before the reload too; one renamed by hand.
  await tool.getByRole("button", { name: "载入草稿" }).click();
  await toast("已载入");
  const pva = tool.getByTestId("condense-row").filter({ hasText: "Instagram 手机验证号 (2021)" });
  await pva.getByRole("textbox", { name: /^建议名\(中\)/ }).fill("IG 短名验证");
  await tool.getByRole("button", { name: /提升选中为线上/ }).click();
  await toast("已应用");

  // The bound Instagram product shows the short name to buyers.
  const card = await storefrontCard(context, "Instagram 绑定测试号");
  await card.click();
  await card.page().getByText("IG 短名验证").first().waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});
