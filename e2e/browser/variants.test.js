// Logical variants in the browser against the real service in sandbox mode:
// staff extract attributes, merge equivalent supplier items from the AI's
// suggestions and confirm a merge awaiting review; the storefront then sells
// each merged variant once.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { signInStaffByCode, skipDailyNotice } from "../lib/shop.js";

const STAFF = "variants-ops@example.com";
const SHOTS = process.env.MORVIK_SHOTS ?? "/tmp/shots-variants";

let service;
let browser;
let token;

async function categoriesPanel({ locale = "zh", theme = "light" } = {}) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } });
  await context.addInitScript(
    ([t, email, l, th]) => {
      localStorage.setItem("morvik:admin:token", t);
      localStorage.setItem("morvik:admin:email", email);
      localStorage.setItem("morvik:locale", l);
      localStorage.setItem("morvik:theme", th);
    },
    [token, STAFF, locale, theme],
  );
  await context.addInitScript(skipDailyNotice);
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/#/admin?p=categories"));
  const panel = page.locator('section.admin-panel[data-panel="categories"]');
  await panel.locator(".cat-row").first().waitFor();
  const toast = (text) => page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();
  return { context, page, panel, watch, toast };
}

// Opens a subcategory's variants section.
async function variantsOf(panel, categoryCode, subCode) {
  await panel.locator(".cat-row", { hasText: categoryCode }).locator(".cat-row-main").click();
  const row = panel.locator(`.cat-sub-inner[data-code="${subCode}"]`);
  await row.getByRole("button", { name: "款式", exact: true }).click();
  const section = row.locator('[data-section="variants"]');
  await section.locator(".lv-row").first().waitFor();
  return section;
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

test("staff merge equivalent items from the AI's suggestions", async () => {
  const { context, panel, watch, toast } = await categoriesPanel();
  const section = await variantsOf(panel, "twitter", "Aged");
  assert.equal(await section.locator(".lv-row").count(), 3);
  await section.getByRole("button", { name: /已归并 0/ }).waitFor();

  await section.getByRole("button", { name: "✦ AI 归并建议" }).click();
  const merge = section.locator(".lv-merge");
  await merge.getByRole("button", { name: "① AI 提属性" }).click();
  await toast("提属性完成");
  await merge.getByRole("status").filter({ hasText: "已提 3 · 剩余 0" }).waitFor();

  await merge.getByRole("button", { name: "② 按属性建议" }).click();
  const group = merge.locator(".lv-group").first();
  await group.waitFor();
  assert.match(await group.innerText(), /置信 0\.92/);
  assert.match(await group.innerText(), /buyaccs #21 \$1\.50/);
  await merge.getByRole("button", { name: "应用高置信(1)" }).click();
  await toast("已应用归并 · 合成 1 个逻辑款式");

  // One row of three members, the cheapest and the dearest in stock shown as a range.
  await section.locator(".lv-row").nth(1).waitFor({ state: "detached" });
  const row = section.locator(".lv-row").first();
  assert.match(await row.innerText(), /3 成员/);
  assert.match(await row.innerText(), /\$1\.50 ~ \$1\.80/);

  // The pricing cycle: max → min.
  await row.locator(".lv-pricing").click();
  await toast("定价策略 → 最低");
  await row.locator(".lv-pricing", { hasText: "$1.50" }).waitFor();

  // Members: the BuyAccs item becomes primary.
  await row.getByRole("button", { name: "展开成员" }).click();
  const buyaccs = row.locator('.lv-member[data-member="21"]');
  await buyaccs.getByRole("button", { name: "设为主" }).click();
  await toast("已设为主成员");
  await row.locator(".lv-member").first().filter({ hasText: "#21" }).waitFor();
  await section.screenshot({ path: `${SHOTS}/variants-zh-light.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("staff confirm a merge awaiting review, in English and the dark theme", async () => {
  const { context, panel, watch, toast } = await categoriesPanel({ locale: "en", theme: "dark" });
  await panel.locator(".cat-row", { hasText: "facebook" }).locator(".cat-row-main").click();
  const sub = panel.locator('.cat-sub-inner[data-code="Aged"]');
  await sub.getByRole("button", { name: "Variants", exact: true }).click();
  const section = sub.locator('[data-section="variants"]');
  const pending = section.locator(".lv-pending");
  await pending.getByRole("heading", { name: "⏳ Awaiting review · 1" }).waitFor();
  const item = pending.locator(".lv-pending-item").first();
  await item.waitFor();
  assert.match(await item.innerText(), /buyaccs #26/);
  assert.match(await item.innerText(), /Confidence 0\.62/);
  await item.getByRole("button", { name: "✅ Confirm" }).click();
  await toast("Confirmed · merged and listed");
  await pending.getByText("Nothing awaits review").waitFor();
  await section.locator(".lv-row", { hasText: "2 members" }).waitFor();
  await section.getByRole("button", { name: "✦ AI merge suggestions" }).click();
  await section.screenshot({ path: `${SHOTS}/variants-en-dark.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});
