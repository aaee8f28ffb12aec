// The supplier panels in the browser against the real service and its
// sandbox counterparts: a BuyAccs stock purchase settled into the local pool
// (at once, and later by the settle button), and a NOVPROXY login whose
// traffic sub-users are listed with the low one marked.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { signInStaffByCode, skipDailyNotice } from "../lib/shop.js";

const STAFF = "supplier-ops@example.com";

let service;
let browser;
let token;

async function openPanel(key) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } });
  await context.addInitScript(
    ([t, email]) => {
      localStorage.setItem("morvik:admin:token", t);
      localStorage.setItem("morvik:admin:email", email);
      localStorage.setItem("morvik:locale", "zh");
    },
    [token, STAFF],
  );
  await context.addInitScript(skipDailyNotice);
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url(`/#/admin?p=${key}`));
  const panel = page.locator(`section.admin-panel[data-panel="${key}"]`);
  await panel.waitFor();
  // On a miss, the toasts shown say why.
  const toast = async (text) => {
    try {
      await page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();
    } catch (error) {
      const shown = await page.locator("[data-sonner-toast]").allInnerTexts();
      throw new Error(`no toast "${text}"; shown: ${JSON.stringify(shown)}`, { cause: error });
    }
  };
  return { context, page, panel, watch, toast };
}

async function control(name, body) {
  const response = await fetch(service.url(`/sandbox/${name}/control`), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200);
  return response;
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

test("a BuyAccs purchase is settled into the stock pool", async () => {
  const { context, panel, watch, toast } = await openPanel("buyaccs");
  await panel.getByText("尚无商品").waitFor();
  await panel.getByRole("button", { name: "🔄 立即同步" }).click();
  await toast("同步完成: 新增 4 · 更新 0 · 跳过 1");
  const item = panel.locator('tr.ba-row[data-item="1003"]');
  await item.waitFor();
  await item.getByText("未上架").waitFor();

  // Ready at once: in the pool with the purchase.
  await panel.getByRole("tab", { name: "采购订单" }).click();
  await panel.getByText("暂无 buyaccs 采购单").waitFor();
  await panel.getByRole("button", { name: "＋ 囤货采购" }).click();
  const dialog = panel.page().getByRole("dialog");
  await dialog.getByPlaceholder("搜索已同步的 buyaccs 商品").fill("Instagram PVA");
  await dialog.locator(".ba-buy-entry").first().click();
  await dialog.getByRole("textbox").nth(1).fill("2");
  await dialog.getByRole("button", { name: "确认采购 $1.80" }).click();
  await toast("已入池 2 行");
  await panel.locator('tr.ba-row[data-status="delivered"]').waitFor();

  // The supplier is slow: waiting first, settled by the button later.
  await control("buyaccs", { deliveryDelayMs: 3_600_000 });
  await panel.getByRole("button", { name: "＋ 囤货采购" }).click();
  await dialog.getByPlaceholder("搜索已同步的 buyaccs 商品").fill("Instagram PVA");
  await dialog.locator(".ba-buy-entry").first().click();
  await dialog.getByRole("button", { name: "确认采购 $0.90" }).click();
  await toast("待结算");
  await panel.locator('tr.ba-row[data-status="paid"]').waitFor();
  await panel.getByRole("button", { name: "⟳ 结算待交付" }).click();
  await toast("download_url 未就绪");
  await control("buyaccs", { deliverNow: true });
  await panel.getByRole("button", { name: "⏳ 待结算 · 点此重试" }).click();
  await toast("已结算 1 单入池");
  await panel.getByRole("button", { name: "● delivered (2)" }).waitFor();

  await panel.getByRole("tab", { name: "商品" }).click();
  await panel.locator('tr.ba-row[data-item="1003"] td[data-local-stock="3"]').waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("a NOVPROXY sub-user is listed with its traffic", async () => {
  const account = await (await fetch(service.url("/sandbox/novproxy/control"))).json();
  const { context, panel, watch, toast } = await openPanel("novproxy");
  await panel.getByText("请先登录主账号").waitFor();
  await panel.getByLabel("账号(邮箱)").fill(account.username);
  await panel.getByLabel("密码", { exact: true }).fill(account.password);
  await panel.getByRole("button", { name: "登录", exact: true }).click();
  await toast("登录成功");
  await panel.getByRole("button", { name: "刷新列表" }).click();
  await toast("已刷新 3 个子账号");
  const low = panel.locator('tr[data-sub-user="morvik_dyn_02"]');
  await low.waitFor();
  assert.equal(await low.getAttribute("data-low"), "true");
  assert.match(await low.locator("td[data-traffic]").innerText(), /⚠️ 0\.050 GB/);
  const fine = panel.locator('tr[data-sub-user="morvik_dyn_01"]');
  assert.equal(await fine.getAttribute("data-low"), "false");
  assert.match(await fine.locator("td[data-traffic]").innerText(), /7\.482 GB/);
  assert.ok(!(await panel.innerText()).includes(account.password), "passwords stay masked");
  assert.deepEqual(watch.errors, []);
  await context.close();
});
