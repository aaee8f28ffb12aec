// Staff after-sales in the browser against the real service in sandbox mode:
// finding a paid order and reissuing or resending its credentials, the
// direct-order reconciliation and its CSV export, inbound supplier mail from
// dry-run to real through the sandbox mail provider, and the sales dashboard.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { mailsTo, rpcResult, sandboxPay, signInStaffByCode, waitFor } from "../lib/shop.js";

const STAFF = "aftersales-ops@example.com";
const SHOTS = process.env.MORVIK_SHOTS ?? "/tmp/shots-aftersales";

let service;
let browser;
let token;

// Buys through the storefront and pays in the sandbox; answers the order number.
async function placePaidOrder(routeId, email, type) {
  const page = await browser.newPage();
  await page.goto(service.url(`/#/buy/${routeId}`));
  await page.getByRole("button", { name: "提交订单" }).first().waitFor();
  if (type) await page.getByRole("group", { name: "选择类型" }).getByRole("button", { name: type }).click();
  await page.getByPlaceholder("用于接收卡密与通知").fill(email);
  await page.getByRole("button", { name: "法币支付" }).click();
  const created = rpcResult(page, service, "orders.create");
  await page.getByRole("button", { name: "提交订单" }).first().click();
  const { order_id: orderId } = await created;
  await sandboxPay(service, orderId);
  await page.close();
  return orderId;
}

// A console page already signed in, on `panel`.
async function consolePage(panel, { locale = "zh", theme = "light", viewport } = {}) {
  const context = await browser.newContext({
    viewport: viewport ?? { width: 1360, height: 900 },
    acceptDownloads: true,
  });
  await context.addInitScript(
    ([t, email, l, th]) => {
      localStorage.setItem("morvik:admin:token", t);
      localStorage.setItem("morvik:admin:email", email);
      localStorage.setItem("morvik:locale", l);
      localStorage.setItem("morvik:theme", th);
    },
    [token, STAFF, locale, theme],
  );
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url(`/#/admin?p=${panel}`));
  await page.locator(`section.admin-panel[data-panel="${panel}"]`).waitFor();
  return { page, context, watch };
}

function parseCsv(text) {
  assert.equal(text.charCodeAt(0), 0xfeff, "starts with a byte-order mark");
  const rows = [];
  let row = [];
  let cell = "";
  let quoted = false;
  for (let i = 1; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') ((cell += '"'), i++);
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") (row.push(cell), (cell = ""));
    else if (c === "\r" && text[i + 1] === "\n")
      (row.push(cell), rows.push(row), (row = []), (cell = ""), i++);
    else cell += c;
  }
  row.push(cell);
  rows.push(row);
  return rows;
}

let poolOrder;
let directOrder;
const POOL_BUYER = "pool-buyer@example.com";
const DIRECT_BUYER = "direct-buyer@example.com";

before(async () => {
  // The supplier takes ten minutes, so the direct order waits for its mail.
  service = await startService({ extraArgs: ["--staff-email", STAFF, "--supplier-delay-seconds", "600"] });
  browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
  poolOrder = await placePaidOrder("d-1", POOL_BUYER);
  directOrder = await placePaidOrder("d-3", DIRECT_BUYER, /独享/);
  const context = await browser.newContext();
  token = await signInStaffByCode(service, STAFF, await context.newPage());
  await context.close();
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

test("finds a paid order by number and by e-mail, reissues two and resends", async () => {
  const { page, context, watch } = await consolePage("aftersales");
  const row = page.locator(`tr[data-order="${poolOrder}"]`);

  await page.getByLabel("按订单号筛选").fill(poolOrder);
  await page.getByRole("button", { name: "查询" }).click();
  await row.waitFor();
  assert.equal(await page.locator("tr[data-order]").count(), 1);
  await page.getByRole("button", { name: "重置" }).click();
  await page.getByLabel("按用户邮箱筛选").fill(POOL_BUYER);
  await page.getByLabel("按用户邮箱筛选").press("Enter");
  await row.waitFor();
  assert.match(await row.textContent(), /已发货/);
  // A delivered order owes no refund: the chip hides it until the list shows all again.
  await page.getByRole("button", { name: "待退款" }).click();
  await page.getByText("暂无符合条件的订单").waitFor();
  assert.equal(await page.getByRole("button", { name: "待退款" }).getAttribute("aria-pressed"), "true");
  await page.getByRole("button", { name: "全部订单" }).click();
  await row.waitFor();

  const mailsBefore = (await mailsTo(service, POOL_BUYER)).length;
  await row.getByRole("button", { name: "补发" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("补发数量").fill("2");
  await dialog.getByRole("button", { name: "确认补发" }).click();
  await page.getByText("补发成功,已向用户发送补发邮件").waitFor();
  const subRow = page.locator("tr.admin-subrow").first();
  await subRow.waitFor();
  assert.match(await subRow.textContent(), /已补发 ×2 · 国内卡密池/);
  assert.match(await subRow.textContent(), new RegExp(STAFF.replace(".", "\\.")));
  const mails = await waitFor(async () => {
    const list = await mailsTo(service, POOL_BUYER);
    return list.length > mailsBefore && list;
  }, "the reissue mail");
  assert.match(mails[0].subject, /补发/);

  await row.getByRole("button", { name: "发送卡密" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "确认发送" }).click();
  await page.getByText("已重发补发卡密邮件").waitFor();
  await waitFor(
    async () => (await mailsTo(service, POOL_BUYER)).length === mailsBefore + 2,
    "the resent mail",
  );
  await page.screenshot({ path: `${SHOTS}/aftersales-zh-light.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("reconciles a direct order against its purchase and exports CSV that parses back", async () => {
  // A live-purchase reissue puts a supplier cost on the direct order.
  const reissue = await fetch(service.url("/api/admin/reissue"), {
    method: "POST",
    headers: { "Content-Type": "application/json", authorization: `Bearer ${token}` },
    body: JSON.stringify({ orderId: directOrder, num: 1, idempotencyKey: "e2e-direct-reissue" }),
  });
  assert.equal(reissue.status, 200, await reissue.text());

  const { page, context, watch } = await consolePage("reconcile");
  const row = page.locator(`tr[data-order="${directOrder}"]`);
  await row.waitFor();
  assert.match(await row.textContent(), /余额采购 #AM\d+/);
  await row.click();
  await page.getByText(/供应商订单 #AM\d+/).waitFor();

  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "导出 CSV" }).click();
  const file = await download;
  assert.match(file.suggestedFilename(), /^reconcile-\d{4}-\d{2}-\d{2}\.csv$/);
  const rows = parseCsv(readFileSync(await file.path(), "utf8"));
  assert.deepEqual(rows[0], ["订单", "商品", "渠道", "履约态", "售价", "成本", "利润", "AccsMarket", "时间"]);
  const line = rows.find((r) => r[0] === directOrder);
  assert.ok(line, "the direct order is exported");
  assert.equal(line[2], "weixin");
  assert.ok(Number(line[5]) > 0, "with its cost");
  assert.match(line[7], /^AM\d+$/);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("a rule in dry-run records a signed supplier mail, then completes the order for real", async () => {
  const { page, context, watch } = await consolePage("resend");
  await page.getByPlaceholder(/whsec_/).fill("whsec_ZTJlLXNpZ25pbmctc2VjcmV0LTEyMzQ1Ng==");
  await page.getByLabel("启用入站处理").check();
  await page.getByLabel("预演模式(dry-run)").check();
  await page.getByRole("button", { name: "＋ 添加规则" }).click();
  const rule = page.locator(".orders-rule").first();
  await rule.getByLabel("规则名称").fill("供应商发货通知");
  await rule.getByLabel("发件人包含…").fill("supplier.test");
  await rule.getByLabel("订单号 regex").fill("Order #(\\w+)");
  await rule.getByLabel("卡密 regex").fill("Account: (\\S+)");
  await rule.getByLabel("更新订单").check();
  await page.getByRole("button", { name: "保存配置" }).click();
  await page.getByText("已保存").waitFor();
  assert.equal(await page.getByPlaceholder("已配置(留空=不修改)").inputValue(), "");

  const send = async (forge) =>
    (
      await fetch(service.url("/api/sandbox/inbound-mail"), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          from: "notice@supplier.test",
          to: "inbox@shop.test",
          subject: `Order #${directOrder} completed`,
          text: "Account: acct-77----pw\nThanks",
          ...(forge ? { forge } : {}),
        }),
      })
    ).json();
  assert.equal((await send("wrong-secret")).status, 401);
  const dry = await send();
  assert.equal(dry.status, 200);
  assert.equal(dry.body.outcome, "dry_run");
  await page.getByRole("button", { name: "刷新" }).click();
  await page
    .locator('[data-outcome="dry_run"]')
    .getByText(/预演命中/)
    .waitFor();
  assert.equal((await mailsTo(service, DIRECT_BUYER)).filter((m) => m.text.includes("acct-77")).length, 0);

  await page.getByLabel("预演模式(dry-run)").uncheck();
  await page.getByRole("button", { name: "保存配置" }).click();
  await page.getByText("已保存").last().waitFor();
  const real = await send();
  assert.equal(real.body.outcome, "completed");
  await waitFor(
    async () => (await mailsTo(service, DIRECT_BUYER)).some((m) => m.text.includes("acct-77----pw")),
    "the credentials mail",
  );
  assert.equal((await send("replay")).status, 409);
  await page.getByRole("button", { name: "刷新" }).click();
  await page.locator('[data-outcome="completed"]').waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("the sales dashboard shows the day's sales and drills into a day, in zh light and en dark", async () => {
  for (const look of [
    { locale: "zh", theme: "light", revenue: "累计销售额", day: /当日明细/ },
    { locale: "en", theme: "dark", revenue: "Revenue", day: /orders$/ },
  ]) {
    const { page, context, watch } = await consolePage("sales", {
      ...look,
      viewport: { width: 1360, height: 1500 },
    });
    const tile = page.locator(".admin-tile", { hasText: look.revenue }).first();
    await waitFor(async () => /¥[1-9]/.test(await tile.textContent()), "the revenue figure");
    await page.locator(".sales-trend[data-points='30'] .recharts-area").waitFor();
    await page.getByTestId("presence-total").waitFor();
    await page.screenshot({ path: `${SHOTS}/sales-${look.locale}-${look.theme}.png`, fullPage: true });
    // The last point is today; clicking the chart near it opens the day.
    const chart = page.locator(".sales-trend .recharts-surface");
    const box = await chart.boundingBox();
    await page.mouse.move(box.x + box.width - 12, box.y + box.height / 2);
    await page.mouse.click(box.x + box.width - 12, box.y + box.height / 2);
    await page.locator(".sales-day h3", { hasText: look.day }).waitFor();
    await page.locator(".sales-day tbody tr").first().waitFor();
    assert.deepEqual(watch.errors, []);
    await context.close();
  }
});
