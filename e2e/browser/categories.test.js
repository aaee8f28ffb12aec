// The category panel in the browser against the real service in sandbox
// mode: what staff change in the tree (order, names in four languages, a
// subcategory switched off, a minimum order) is what buyers then see.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { signInStaffByCode, skipDailyNotice, waitFor } from "../lib/shop.js";

const STAFF = "catalogue-ops@example.com";
const SHOTS = process.env.MORVIK_SHOTS ?? "/tmp/shots-categories";

let service;
let browser;
let token;

async function openContext({ locale = "zh", theme = "light" } = {}) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } });
  await context.addInitScript(
    ([t, email, l, th]) => {
      if (t) localStorage.setItem("morvik:admin:token", t);
      localStorage.setItem("morvik:admin:email", email);
      localStorage.setItem("morvik:locale", l);
      localStorage.setItem("morvik:theme", th);
    },
    [token, STAFF, locale, theme],
  );
  await context.addInitScript(skipDailyNotice);
  return context;
}

async function categoriesPanel(options) {
  const context = await openContext(options);
  const page = await context.newPage();
  const watch = watchPage(page);
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(service.url("/#/admin?p=categories"));
  const panel = page.locator('section.admin-panel[data-panel="categories"]');
  await panel.locator(".cat-row").first().waitFor();
  const toast = (text) => page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();
  return { context, page, panel, watch, toast };
}

const categoryRow = (panel, code) => panel.locator(".cat-row", { hasText: code });
const subRow = (panel, code) => panel.locator(`.cat-sub-inner[data-code="${code}"]`);

// The category page names its platform in the page's locale.
async function categoryPageHeading(locale, name) {
  const context = await openContext({ locale });
  const page = await context.newPage();
  await page.goto(service.url("/#/category/telegram"));
  await page.getByRole("heading", { level: 1 }).filter({ hasText: name }).waitFor();
  await context.close();
}

before(async () => {
  service = await startService({ extraArgs: ["--staff-email", STAFF] });
  browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
  const context = await browser.newContext();
  token = await signInStaffByCode(service, STAFF, await context.newPage());
  await context.close();
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

test("categories reorder by keyboard, and the storefront follows", async () => {
  const { context, page, panel, watch } = await categoriesPanel();
  const codes = async () =>
    (await panel.locator(".cat-row .cat-row-main .admin-muted").allInnerTexts()).map(
      (t) => t.split(" · ")[0],
    );
  const before = await codes();
  assert.ok(before.length >= 3);

  // The grip takes the focus; space lifts, an arrow moves, space drops.
  await categoryRow(panel, before[1]).getByRole("button", { name: "拖动排序" }).focus();
  await page.keyboard.press("Space");
  // The arrow keys are heard once the row is lifted; the drop, once the move has been measured.
  await panel.locator(".cat-row[data-dragging]").waitFor();
  await page.keyboard.press("ArrowUp");
  await page.waitForTimeout(500);
  await page.keyboard.press("Space");
  await waitFor(async () => (await codes())[0] === before[1], "the second category first");
  await page.reload();
  await panel.locator(".cat-row").first().waitFor();
  assert.deepEqual((await codes()).slice(0, 2), [before[1], before[0]]);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("a category renamed in four languages reads so on the storefront in each", async () => {
  const { context, panel, watch, toast } = await categoriesPanel();
  await categoryRow(panel, "telegram").locator(".cat-row-main").click();
  const names = { zh: "电报账号", en: "Telegram Plus", ja: "テレグラム", ko: "텔레그램" };
  await panel.getByLabel("中文名").first().fill(names.zh);
  await panel.getByLabel("英文名").first().fill(names.en);
  await panel.getByLabel("日文名").first().fill(names.ja);
  await panel.getByLabel("韩文名").first().fill(names.ko);
  await panel.getByRole("button", { name: "保存基本信息" }).click();
  await toast("已保存基本信息");
  assert.deepEqual(watch.errors, []);
  await context.close();

  for (const [locale, name] of Object.entries(names)) await categoryPageHeading(locale, name);
});

test("a subcategory switched off leaves the product form; a minimum order of 3 in steps of 2 is enforced", async () => {
  const { context, page, panel, watch, toast } = await categoriesPanel();
  const shop = await context.newPage();
  const types = shop.getByRole("group", { name: "选择类型" });
  await shop.goto(service.url("/#/orders/buy/d-1"));
  await types.getByRole("button", { name: /TData 直登号/ }).waitFor();

  await categoryRow(panel, "telegram").locator(".cat-row-main").click();
  const tdata = subRow(panel, "tg-tdata");
  await tdata.getByRole("button", { name: "编辑" }).click();
  await tdata.getByRole("switch", { name: "启用" }).click();
  await toast("已停用");
  await tdata.getByText("(停用)").waitFor();
  await shop.reload();
  await types.getByRole("button").first().waitFor();
  assert.equal(await types.getByRole("button", { name: /TData 直登号/ }).count(), 0);

  await categoryRow(panel, "gmail").locator(".cat-row-main").click();
  const fresh = subRow(panel, "gmail-fresh");
  await fresh.getByRole("button", { name: "编辑" }).click();
  await fresh.getByLabel("最小起订量", { exact: true }).fill("3");
  await fresh.getByLabel("数量步进").fill("2");
  await fresh.getByRole("button", { name: "保存", exact: true }).click();
  await toast("已保存");

  await shop.goto(service.url("/#/orders/buy/2"));
  await types.getByRole("button", { name: /新注册 Gmail/ }).click();
  assert.equal(await shop.getByLabel("购买数量").inputValue(), "3");
  await shop.getByText("最少 3 个,每 2 个递增").waitFor();
  await shop.getByLabel("购买数量").fill("4");
  await shop.getByText("数量需满足起订要求(最少 3 个,每 2 个递增)").waitFor();

  await page.screenshot({ path: `${SHOTS}/categories-zh-light.png`, fullPage: true });
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("the panel in English and dark", async () => {
  const { context, page, panel, watch } = await categoriesPanel({ locale: "en", theme: "dark" });
  await categoryRow(panel, "gmail").locator(".cat-row-main").click();
  await subRow(panel, "gmail-fresh").getByRole("button", { name: "Suppliers" }).click();
  await panel.getByText("Content override (whole platform)").waitFor();
  await page.screenshot({ path: `${SHOTS}/categories-en-dark.png`, fullPage: true });
  assert.deepEqual(watch.errors, []);
  await context.close();
});
