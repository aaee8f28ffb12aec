// The support desk from both sides against the real service in sandbox mode:
// a buyer handed over to staff who answer with text and a picture and then
// close the chat; the assistant answering from the knowledge base once it is
// rebuilt; a paid order's card reaching the staff's Telegram chat.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { rpcMutation, sandboxPay, signInStaffByCode, skipDailyNotice, waitFor } from "../lib/shop.js";

const STAFF = "desk-ops@example.com";
const SHOTS = process.env.MORVIK_SHOTS ?? "/tmp/shots-support-desk";
// A 1 x 1 PNG.
const PIXEL =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

let service;
let browser;
let token;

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

async function consolePanel(panel, { locale = "zh", theme = "light" } = {}) {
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
  const page = await context.newPage();
  const watch = watchPage(page);
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(service.url(`/#/admin?p=${panel}`));
  const section = page.locator(`section.admin-panel[data-panel="${panel}"]`);
  await section.waitFor();
  const toast = (text) => page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();
  return { context, page, section, watch, toast };
}

async function buyerChat() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.addInitScript(skipDailyNotice);
  await page.goto(service.url("/"));
  await page.getByRole("button", { name: "打开在线客服" }).click();
  const chat = page.getByRole("dialog", { name: "在线客服" });
  await page.waitForFunction(() => localStorage.getItem("morvik:support:sid"));
  const send = async (text) => {
    await chat.getByPlaceholder("输入你的问题…").fill(text);
    await chat.getByPlaceholder("输入你的问题…").press("Enter");
  };
  return { context, page, chat, watch, send };
}

test("a buyer handed over gets the agent's reply and picture under the agent's name, until staff close the chat", async () => {
  const buyer = await buyerChat();
  await buyer.chat.getByRole("button", { name: "转人工客服" }).click();
  await buyer.chat.getByText("已为你转接人工客服").waitFor();
  await buyer.send("我的订单一直显示处理中");
  await buyer.chat.getByText("已送达").waitFor();

  const desk = await consolePanel("support-sessions");
  await desk.section.getByPlaceholder("留空则显示默认的「人工客服」").fill("小林");
  await desk.section.getByRole("button", { name: "保存昵称" }).click();
  await desk.toast("客服昵称已更新");

  // Waiting for a human comes first in the list.
  const first = desk.section.locator(".support-session-row").first();
  await first.locator('.support-status[data-status="waiting_human"]').waitFor();
  await first.click();
  const conversation = desk.section.locator(".support-conversation");
  await conversation.getByText("我的订单一直显示处理中").waitFor();

  await conversation.getByPlaceholder("输入回复…(Enter 发送)").fill("你好,订单已经为你处理好了");
  await conversation.getByRole("button", { name: "发送", exact: true }).click();
  const picture = join(tmpdir(), `desk-${process.pid}.png`);
  writeFileSync(picture, Buffer.from(PIXEL, "base64"));
  await conversation.getByTestId("support-image-input").setInputFiles(picture);
  await conversation.locator(".support-pending").waitFor();
  await conversation.getByRole("button", { name: "发送", exact: true }).click();
  await conversation.locator('.support-message[data-role="agent"] .support-thumb').waitFor();
  await desk.page.screenshot({ path: `${SHOTS}/sessions-zh-light.png`, fullPage: true });

  // The open chat polls; the agent's name heads the replies.
  await buyer.chat.getByText("你好,订单已经为你处理好了").waitFor({ timeout: 20000 });
  await buyer.chat.getByText("小林", { exact: true }).first().waitFor();
  await buyer.chat.locator('[data-role="agent"] img').first().waitFor({ timeout: 20000 });

  await conversation.getByRole("button", { name: "结束会话" }).click();
  await desk.toast("会话已结束");
  await buyer.chat.getByText("会话已结束").first().waitFor({ timeout: 20000 });

  const dark = await consolePanel("support-sessions", { locale: "en", theme: "dark" });
  await dark.section.getByRole("button", { name: "Closed", exact: true }).click();
  await dark.section.locator(".support-session-row").first().click();
  await dark.section.locator(".support-conversation").getByText("我的订单一直显示处理中").waitFor();
  await dark.page.screenshot({ path: `${SHOTS}/sessions-en-dark.png`, fullPage: true });

  assert.deepEqual(buyer.watch.errors, []);
  assert.deepEqual(desk.watch.errors, []);
  assert.deepEqual(dark.watch.errors, []);
  await Promise.all([buyer.context.close(), desk.context.close(), dark.context.close()]);
});

test("after a rebuild the assistant answers from the product knowledge", async () => {
  const faq = await consolePanel("support-faq");
  await faq.section.getByRole("button", { name: "重建知识库" }).click();
  await faq.toast("知识库已重建");
  await faq.section.getByText(/共 \d+ 条片段/).waitFor();
  await faq.page.screenshot({ path: `${SHOTS}/faq-zh-light.png`, fullPage: true });

  const buyer = await buyerChat();
  const answers = buyer.chat.locator('[data-role="assistant"]');
  const before = await answers.count();
  await buyer.send("Gmail 账号支持 IMAP 吗?");
  await waitFor(async () => (await answers.count()) > before, "the assistant's answer");
  await answers
    .last()
    .getByText(/IMAP 与\s*POP3/)
    .waitFor();

  const dark = await consolePanel("support-faq", { locale: "en", theme: "dark" });
  await dark.section.getByText(/\d+ chunks/).waitFor();
  await dark.page.screenshot({ path: `${SHOTS}/faq-en-dark.png`, fullPage: true });

  assert.deepEqual(faq.watch.errors, []);
  assert.deepEqual(buyer.watch.errors, []);
  await Promise.all([faq.context.close(), buyer.context.close(), dark.context.close()]);
});

test("with Telegram connected, a paid order's card reaches the order chat", async () => {
  const desk = await consolePanel("support-integration");
  const telegram = desk.section.locator('[data-card="telegram"]');
  await telegram.getByLabel("Bot Token").fill("123456:sandbox-bot");
  await telegram.getByLabel("客服群 Chat ID").fill("-100");
  await telegram.getByLabel("订单通知群 Chat ID").fill("-300");
  await desk.section.getByRole("button", { name: "保存客服接入" }).click();
  await desk.toast("客服接入已保存");
  // The token is never shown again, only its last four characters.
  await telegram.getByPlaceholder("已设置(-bot),留空保持不变").waitFor();
  assert.equal(await telegram.getByLabel("Bot Token").inputValue(), "");
  await desk.section.getByRole("button", { name: "测试发送" }).click();
  await desk.section
    .locator('.support-test-results [data-channel="telegram"]', { hasText: "✓ 已发送" })
    .waitFor();
  await desk.page.screenshot({ path: `${SHOTS}/integration-zh-light.png`, fullPage: true });

  const { order_id: orderId } = await rpcMutation(service, "orders.create", {
    product_id: 15,
    num: 1,
    email: "card-buyer@example.com",
    payment: "微信",
    locale: "zh",
  });
  await sandboxPay(service, orderId);
  const card = await waitFor(async () => {
    const sent = await (await fetch(service.url("/api/sandbox/chat/sent?platform=telegram"))).json();
    return sent.find((message) => message.text.includes(orderId));
  }, "the order card");
  assert.equal(card.chatId, "-300");
  assert.match(card.text, /新订单已支付/);
  assert.ok(!card.text.includes("card-buyer@example.com"), "the buyer's address is masked");

  const dark = await consolePanel("support-integration", { locale: "en", theme: "dark" });
  await dark.section
    .locator('[data-card="telegram"]')
    .getByPlaceholder("Set (-bot); leave empty to keep")
    .waitFor();
  await dark.page.screenshot({ path: `${SHOTS}/integration-en-dark.png`, fullPage: true });
  assert.deepEqual(desk.watch.errors, []);
  await Promise.all([desk.context.close(), dark.context.close()]);
});
