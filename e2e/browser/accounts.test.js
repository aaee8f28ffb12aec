// The customer account in the browser against the real service in sandbox
// mode: code login, password, logout, password login, a recharge paid in the
// sandbox and its ledger entry, and a login seen by a second tab.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { mailsTo, rpcResult, waitFor } from "../lib/shop.js";

const SHOTS = "/tmp/shots-accounts";

// The newest six-digit code mailed to the address, once more than `seen` mails arrived.
async function mailedCode(service, address, seen = 0) {
  const mails = await waitFor(async () => {
    const list = await mailsTo(service, address);
    return list.length > seen && list;
  }, `a code mail to ${address}`);
  return mails[0].text.match(/\b(\d{6})\b/)[1];
}

// The account page's own card (the side bar's account menu has buttons of the same names).
const accountCard = (page) => page.locator("main");

async function loginByCode(page, service, email) {
  const card = accountCard(page);
  await card.getByLabel("请输入邮箱").fill(email);
  const seen = (await mailsTo(service, email)).length;
  await card.getByRole("button", { name: "获取验证码" }).click();
  await card.getByText(`验证码已发送至 ${email}`).waitFor();
  await card.getByLabel("请输入 6 位验证码").fill(await mailedCode(service, email, seen));
  await card.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByText("登录成功").first().waitFor();
}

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

describe("customer account", () => {
  test("the recharge refuses what is not an amount as typed and explains the yuan it charges", async () => {
    const page = await browser.newPage();
    await page.goto(service.url("/#/account"));
    await loginByCode(page, service, "amounts@example.com");
    await page.goto(service.url("/#/account/recharge"));
    const amount = page.getByPlaceholder("请输入充值金额");
    const submit = page.getByRole("button", { name: "立即充值" }).first();
    for (const [typed, reason] of [
      ["-5", "请输入金额，例如 50 或 12.5（最多两位小数）"],
      ["1e9", "请输入金额，例如 50 或 12.5（最多两位小数）"],
      ["0", "充值金额需大于 0"],
    ]) {
      await amount.fill(typed);
      await page.getByRole("alert").getByText(reason).waitFor();
      assert.equal(await amount.inputValue(), typed, "never rewritten");
      assert.ok(await submit.isDisabled());
    }
    await amount.fill("10");
    const created = rpcResult(page, service, "account.createRecharge");
    await submit.click();
    const { amount_cny: yuan } = await created;
    await page
      .getByRole("dialog")
      .getByTestId("price-conversion")
      .getByText(`$10.00 按 1 美元 = ¥${Math.round(yuan * 1000) / 10000} 折合 ¥${yuan.toFixed(2)}`)
      .waitFor();
    await page.close();
  });

  test("code login, password, logout, password login, a sandbox recharge and its ledger entry", async () => {
    const email = "journey@example.com";
    const context = await browser.newContext();
    const page = await context.newPage();
    const watch = watchPage(page);
    await page.goto(service.url("/#/account"));
    await loginByCode(page, service, email);
    await accountCard(page).getByText(email).first().waitFor();

    // A first password needs no current one.
    await page.goto(service.url("/#/account/security"));
    const security = accountCard(page);
    await security.getByRole("heading", { name: "设置登录密码" }).waitFor();
    await security.getByLabel("设置新密码（至少 8 位）").fill("journey secret");
    await security.getByLabel("确认新密码").fill("journey secret");
    await security.getByRole("button", { name: "保存" }).click();
    await page.getByText("密码已保存").first().waitFor();
    await security.getByRole("heading", { name: "修改登录密码" }).waitFor();

    await page.goto(service.url("/#/account"));
    const token = await page.evaluate(() => localStorage.getItem("morvik:customer:token"));
    await accountCard(page).getByRole("button", { name: "退出登录" }).click();
    await accountCard(page).getByText("邮箱验证码登录").waitFor();
    // Logging out ends the session at the service, not only in this page.
    const me = await waitFor(async () => {
      const response = await fetch(service.url("/api/recharge/settle"), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ sessionToken: token, orderId: "R1" }),
      });
      return response.status === 401 && response;
    }, "the old token to be refused");
    assert.equal((await me.json()).error, "登录已失效，请重新登录");

    const card = accountCard(page);
    await card.getByRole("tab", { name: "密码登录" }).click();
    await card.getByLabel("请输入邮箱").fill(email);
    await card.getByLabel("请输入密码").fill("wrong secret");
    await card.getByRole("button", { name: "登录", exact: true }).click();
    await page.getByText("邮箱或密码错误").first().waitFor();
    await card.getByLabel("请输入密码").fill("journey secret");
    await card.getByRole("button", { name: "登录", exact: true }).click();
    await page.getByText("登录成功").first().waitFor();
    await card.getByText("$0.00").first().waitFor();

    // Recharge $10 by WeChat Pay; the sandbox plays the provider's confirmation.
    await page.goto(service.url("/#/account/recharge"));
    await page.getByPlaceholder("请输入充值金额").fill("10");
    const created = rpcResult(page, service, "account.createRecharge");
    await page.getByRole("button", { name: "立即充值" }).first().click();
    const { order_id: recharge, amount_cny: yuan } = await created;
    assert.ok(yuan > 10, "WeChat Pay asks yuan at the shop's rate");
    const dialog = page.getByRole("dialog");
    await dialog.getByAltText("微信付款二维码").waitFor();
    await dialog
      .getByText(`¥${yuan.toFixed(2)}`)
      .first()
      .waitFor();
    await page.screenshot({ path: `${SHOTS}/recharge-dialog.png` });

    const paid = await fetch(service.url("/api/sandbox/pay"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ orderId: recharge }),
    });
    assert.equal(paid.status, 200, await paid.text());
    await page.getByText("充值成功，余额已到账").first().waitFor({ timeout: 15000 });
    await dialog.waitFor({ state: "detached" });

    await page.goto(service.url("/#/account"));
    await accountCard(page).getByText("$10.00").first().waitFor();
    await page.goto(service.url("/#/account/ledger"));
    const ledger = accountCard(page);
    await ledger.getByText("充值", { exact: true }).waitFor();
    await ledger.getByText("+$10.00").waitFor();
    await ledger.getByText(recharge, { exact: false }).waitFor();
    await page.screenshot({ path: `${SHOTS}/ledger.png`, fullPage: true });
    assert.deepEqual(watch.errors, []);
    await context.close();
  });

  test("a login in one tab shows in a second tab, and so does the logout", async () => {
    const email = "two-tabs@example.com";
    const context = await browser.newContext();
    const first = await context.newPage();
    const second = await context.newPage();
    await first.goto(service.url("/#/account"));
    await second.goto(service.url("/#/account"));
    await accountCard(second).getByText("邮箱验证码登录").waitFor();

    await loginByCode(first, service, email);
    await accountCard(second).getByText(email).first().waitFor();
    await accountCard(second).getByText("$0.00").first().waitFor();

    await accountCard(first).getByRole("button", { name: "退出登录" }).click();
    await accountCard(second).getByText("邮箱验证码登录").waitFor();
    await context.close();
  });
});
