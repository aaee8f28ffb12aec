// Buying in the browser against the real service in sandbox mode: WeChat Pay
// and crypto orders, the supplier's delayed delivery, order lookup, the
// instant supplier's own payment page and a balance purchase after a code
// login and a recharge.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { mailsTo, rpcResult, sandboxPay, waitFor } from "../lib/shop.js";

const SHOTS = "/tmp/shots-orders";

// ------------------------------------------------------------ helpers ----

// The shop's product page with the purchase form ready.
async function openProduct(page, service, routeId) {
  await page.goto(service.url(`/#/buy/${routeId}`));
  await page.getByRole("button", { name: "提交订单" }).first().waitFor();
}

async function chooseVariant(page, { type, variant }) {
  if (type) await page.getByRole("group", { name: "选择类型" }).getByRole("button", { name: type }).click();
  if (variant)
    await page.getByRole("group", { name: "选择款式" }).getByRole("button", { name: variant }).click();
}

const paymentDialog = (page) => page.getByRole("dialog");
const detailPath = (orderId) => `#/orders/detail?order_id=${orderId}`;
const credentialsBox = (page) => page.getByRole("textbox", { name: "卡密" });

// ------------------------------------------------------------- journeys ----

let service;
let browser;

before(async () => {
  service = await startService({ extraArgs: ["--supplier-delay-seconds", "6"] });
  browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

describe("storefront orders", () => {
  test("a WeChat purchase paid in the sandbox lands on its detail page with the credentials", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    const watch = watchPage(page);
    await openProduct(page, service, "d-1");
    await page.getByPlaceholder("用于接收卡密与通知").fill("wx-buyer@example.com");
    await page.getByRole("button", { name: "法币支付" }).click();
    const created = rpcResult(page, service, "orders.create");
    await page.getByRole("button", { name: "提交订单" }).first().click();

    const dialog = paymentDialog(page);
    await dialog.getByText("微信扫码支付").waitFor();
    const { order_id: orderId, pay_url: payUrl } = await created;
    assert.match(payUrl, /^weixin:\/\/wxpay\/bizpayurl\?pr=/);
    await dialog.getByAltText("微信付款二维码").waitFor();
    assert.equal(await dialog.getAttribute("data-layout"), "wechat");
    await page.screenshot({ path: `${SHOTS}/payment-dialog-wechat.png` });

    await sandboxPay(service, orderId);
    await page.waitForURL((url) => url.hash === detailPath(orderId), { timeout: 15000 });
    await waitFor(async () => (await credentialsBox(page).inputValue()).includes("----"), "the credentials");
    const credentials = await credentialsBox(page).inputValue();
    await page.getByText("已完成").first().waitFor();
    await page.screenshot({ path: `${SHOTS}/order-detail.png`, fullPage: true });

    const [mail] = await mailsTo(service, "wx-buyer@example.com");
    assert.ok(mail.text.includes(credentials), "the mail carries the same credentials");
    assert.deepEqual(watch.errors, []);
    await page.close();
  });

  test("a crypto purchase shows the address, the memo and a running countdown", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await openProduct(page, service, "d-1");
    await page.getByPlaceholder("用于接收卡密与通知").fill("ton-buyer@example.com");
    await page.getByLabel("购买数量").fill("2"); // TON takes orders from $3
    await page.getByRole("button", { name: "数字货币" }).click();
    await page.getByRole("combobox", { name: "选择币种" }).click();
    await page.getByRole("option", { name: /TON/ }).click();
    const created = rpcResult(page, service, "orders.create");
    await page.getByRole("button", { name: "提交订单" }).first().click();

    const answer = await created;
    assert.equal(answer.pay_currency, "ton");
    assert.ok(answer.payin_extra_id, "TON transfers carry a memo");
    const dialog = paymentDialog(page);
    await dialog.getByText(answer.pay_address).waitFor();
    await dialog.getByText("MEMO / TAG(必填,否则丢币)").waitFor();
    await dialog.getByText(answer.payin_extra_id, { exact: true }).waitFor();
    assert.equal(await dialog.getAttribute("data-layout"), "crypto");
    await dialog.getByText(`${answer.pay_amount} TON`).first().waitFor();
    const countdown = dialog.getByText(/⏱ 剩余 \d\d:\d\d/);
    const first = await countdown.textContent();
    assert.match(first, /(30:00|29:5\d)/);
    await dialog.getByAltText("付款码").waitFor();
    await page.screenshot({ path: `${SHOTS}/payment-dialog-crypto.png` });
    await waitFor(async () => (await countdown.textContent()) !== first, "the countdown to move");
    await page.close();
  });

  test("a direct-sourced purchase shows processing and then completes by itself", async () => {
    const page = await browser.newPage();
    await openProduct(page, service, "d-3");
    await chooseVariant(page, { type: /独享/ });
    await page.getByPlaceholder("用于接收卡密与通知").fill("direct-buyer@example.com");
    await page.getByRole("button", { name: "法币支付" }).click();
    const created = rpcResult(page, service, "orders.create");
    await page.getByRole("button", { name: "提交订单" }).first().click();
    const { order_id: orderId } = await created;
    await sandboxPay(service, orderId);

    await page.waitForURL((url) => url.hash === detailPath(orderId), { timeout: 15000 });
    await page.getByText("正在为您准备账号").waitFor();
    await page.getByText("处理中").first().waitFor();
    // The supplier delivers after six seconds; the card refreshes every three.
    await waitFor(async () => (await credentialsBox(page).count()) > 0, "the delivery", 20000);
    assert.match(await credentialsBox(page).inputValue(), /----/);
    await page.getByText("已完成").first().waitFor();
    await page.close();
  });

  test("a visitor finds an order by its number", async () => {
    const seller = await browser.newPage();
    await openProduct(seller, service, "d-1");
    await seller.getByPlaceholder("用于接收卡密与通知").fill("lookup@example.com");
    await seller.getByRole("button", { name: "法币支付" }).click();
    const created = rpcResult(seller, service, "orders.create");
    await seller.getByRole("button", { name: "提交订单" }).first().click();
    const { order_id: orderId } = await created;
    await seller.close();

    const page = await browser.newPage();
    await page.goto(service.url("/#/orders/search"));
    await page.getByRole("tab", { name: "订单号查询" }).click();
    await page.getByPlaceholder("输入订单号").fill(orderId);
    await page.getByRole("link", { name: "查询" }).click();
    await page.waitForURL((url) => url.hash === detailPath(orderId));
    await page.locator(`[data-order-id="${orderId}"]`).getByText("等待支付").first().waitFor();
    await page.close();
  });

  test("an instant supplier order is paid on the supplier's own page", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(service.url("/#/buy/a-1"));
    await page.getByPlaceholder("用于接收卡密与通知").fill("instant@example.com");
    await page.getByRole("button", { name: "提交订单" }).first().click();
    await page.getByText("订单已创建").waitFor();
    const orderLine = await page.getByText(/订单号: /).textContent();
    const orderId = orderLine.replace(/^订单号: /, "").trim();

    const [supplierPage] = await Promise.all([
      context.waitForEvent("page"),
      page.getByRole("link", { name: "前往支付" }).click(),
    ]);
    await supplierPage.waitForLoadState();
    assert.equal(new URL(supplierPage.url()).searchParams.get("order"), orderId);
    await supplierPage.getByRole("button", { name: /确认支付/ }).click();
    await supplierPage.getByText(/已支付/).waitFor();
    const mails = await waitFor(async () => {
      const list = await mailsTo(service, "instant@example.com");
      return list.length > 0 && list;
    }, "the supplier's mail");
    assert.ok(mails[0].subject.includes(orderId));

    // The shop keeps the order: its number finds it with what the mail delivered.
    await page.goto(service.url(`/${detailPath(orderId)}`));
    await waitFor(async () => (await credentialsBox(page).inputValue()).includes("----"), "the credentials");
    const lines = (await credentialsBox(page).inputValue()).split("\n");
    assert.ok(
      lines.every((line) => mails[0].text.includes(line)),
      "the credentials are the mailed ones",
    );
    await context.close();
  });

  test("an unpaid order is paid later, in the same dialog, from the product page and from its detail page", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    const watch = watchPage(page);
    await openProduct(page, service, "d-1");
    await page.getByPlaceholder("用于接收卡密与通知").fill("later@example.com");
    await page.getByRole("button", { name: "法币支付" }).click();
    const created = rpcResult(page, service, "orders.create");
    const submit = page.getByRole("button", { name: "提交订单" }).first();
    await submit.click();
    const { order_id: orderId, qrcode_url: qr } = await created;
    await paymentDialog(page).getByAltText("微信付款二维码").waitFor();
    await page.keyboard.press("Escape");
    await paymentDialog(page).waitFor({ state: "hidden" });
    await waitFor(
      () => submit.evaluate((button) => document.activeElement === button),
      "focus back on submit",
    );

    await page.getByRole("button", { name: "继续支付" }).click();
    await paymentDialog(page).getByAltText("微信付款二维码").waitFor();
    await page.keyboard.press("Escape");

    // A reload keeps the e-mail; the order waits on its detail page.
    await page.reload();
    assert.equal(await page.getByPlaceholder("用于接收卡密与通知").inputValue(), "later@example.com");
    await page.goto(service.url(`/${detailPath(orderId)}`));
    const card = page.locator(`[data-order-id="${orderId}"]`);
    await card.getByText("订单等待支付").waitFor();
    assert.equal(await card.getByRole("button", { name: "复制卡密" }).count(), 0);
    const resumed = rpcResult(page, service, "orders.payment");
    await card.getByRole("button", { name: "继续支付" }).click();
    assert.equal((await resumed).qrcode_url, qr, "the same payment");
    await paymentDialog(page)
      .getByTestId("price-conversion")
      .getByText(/^\$\d+\.\d\d 按 1 美元 = ¥[\d.]+ 折合 ¥\d+\.\d\d$/)
      .waitFor();

    await sandboxPay(service, orderId);
    await waitFor(async () => (await credentialsBox(page).count()) > 0, "the credentials", 15000);
    assert.match(await credentialsBox(page).inputValue(), /----/);
    assert.deepEqual(watch.errors, []);
    await page.close();
  });

  test("a customer logs in by code, recharges, pays from the balance and finds the order in their list", async () => {
    const email = "wallet@example.com";
    const context = await browser.newContext();
    const page = await context.newPage();
    await openProduct(page, service, "d-1");
    // Balance is the initial method; a visitor's submit asks for the login first.
    await page.getByRole("button", { name: "提交订单" }).first().click();
    await page.getByLabel("请输入邮箱").fill(email);
    await page.getByRole("button", { name: "获取验证码" }).click();
    const mail = await waitFor(async () => (await mailsTo(service, email))[0], "the login code");
    const code = mail.text.match(/\b(\d{6})\b/)[1];
    await page.getByLabel("请输入 6 位验证码").fill(code);
    await page.getByRole("button", { name: "登录", exact: true }).click();
    // The payment resumes at once and finds no money.
    await page.getByText("余额不足，请先充值").first().waitFor();

    await page.goto(service.url("/#/account/recharge"));
    await page.getByPlaceholder("请输入充值金额").fill("10");
    const recharge = rpcResult(page, service, "account.createRecharge");
    await page.getByRole("button", { name: "立即充值" }).first().click();
    await sandboxPay(service, (await recharge).order_id);
    await page.getByText("充值成功，余额已到账").first().waitFor({ timeout: 15000 });

    await openProduct(page, service, "d-1");
    await page.getByText("可用余额 · $10.00").waitFor();
    await page.getByRole("button", { name: "提交订单" }).first().click();
    await page.waitForURL((url) => url.hash.startsWith("#/orders/detail?order_id="), { timeout: 15000 });
    const orderId = new URLSearchParams(new URL(page.url()).hash.split("?")[1]).get("order_id");
    await waitFor(async () => (await credentialsBox(page).inputValue()).includes("----"), "the credentials");

    await page.goto(service.url("/#/orders/search"));
    await page.locator(`[data-order="${orderId}"]`).waitFor();
    await page.goto(service.url(`/#/orders/detail?email=${encodeURIComponent(email.toUpperCase())}`));
    await page.locator(`[data-order-id="${orderId}"]`).waitFor();
    await context.close();
  });
});

describe("order expiry", () => {
  let quick;
  before(async () => {
    quick = await startService({ extraArgs: ["--order-expiry-minutes", "0.05"] });
  });
  after(async () => quick?.stop());

  test("an unpaid order times out and the dialog says so", async () => {
    const page = await browser.newPage();
    await openProduct(page, quick, "d-1");
    await page.getByPlaceholder("用于接收卡密与通知").fill("slow@example.com");
    await page.getByRole("button", { name: "法币支付" }).click();
    const created = rpcResult(page, quick, "orders.create");
    await page.getByRole("button", { name: "提交订单" }).first().click();
    const { order_id: orderId } = await created;
    await paymentDialog(page).getByText("微信扫码支付").waitFor();

    await page.getByText("订单已超时，请重新下单").waitFor({ timeout: 20000 });
    await paymentDialog(page).waitFor({ state: "hidden" });
    const late = await fetch(quick.url("/api/sandbox/pay"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ orderId }),
    });
    // Money the provider collected is never dropped: the late payment is honoured.
    assert.equal(late.status, 200, "a payment after the time-out is honoured");
    await page.close();
  });
});
