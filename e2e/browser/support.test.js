// The support chat: a buyer talks to the assistant (streamed replies),
// proves who they are with an order number, is handed to an agent, and
// sends pictures. The agent's side is driven through the sandbox control.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { rpcMutation, skipDailyNotice } from "../lib/shop.js";

let service;
let browser;

before(async () => {
  service = await startService();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

// ---------------------------------------------------------------- service --

const mutation = (path, input) => rpcMutation(service, path, input);

async function post(path, body) {
  const response = await fetch(service.url(path), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, `${path}: ${await response.text()}`);
}

// A paid order of the demo shop's redemption codes, as a buyer would have it.
async function paidOrder(email) {
  const { order_id: orderId } = await mutation("orders.create", {
    product_id: 15,
    num: 1,
    email,
    payment: "微信",
    locale: "zh",
  });
  await post("/api/sandbox/pay", { orderId });
  for (let i = 0; i < 50; i += 1) {
    const order = await mutation("orders.byOrderId", orderId);
    if (order?.kami) return { orderId, kami: order.kami };
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error(`order ${orderId} was not delivered`);
}

// ------------------------------------------------------------------- page --

async function openShop({ email } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.addInitScript(skipDailyNotice);
  await page.addInitScript((remembered) => {
    if (remembered) localStorage.setItem("morvik:user:email", remembered);
  }, email ?? null);
  return { context, page, watch };
}

async function openChat(page) {
  await page.goto(service.url("/"));
  await page.getByRole("button", { name: "打开在线客服" }).click();
  const chat = page.getByRole("dialog", { name: "在线客服" });
  await chat.waitFor();
  // The session exists once it is stored.
  await page.waitForFunction(() => localStorage.getItem("morvik:support:sid"));
  return chat;
}

async function send(chat, text) {
  await chat.getByPlaceholder("输入你的问题…").fill(text);
  await chat.getByPlaceholder("输入你的问题…").press("Enter");
}

// Every text the newest assistant bubble shows, as it changes.
async function recordAssistantText(page) {
  await page.evaluate(() => {
    window.__assistantTexts = [];
    const dialog = document.querySelector('[role="dialog"]');
    new MutationObserver(() => {
      const bubbles = dialog.querySelectorAll('[data-role="assistant"]');
      const text = bubbles[bubbles.length - 1]?.textContent ?? "";
      if (text !== window.__assistantTexts.at(-1)) window.__assistantTexts.push(text);
    }).observe(dialog, { childList: true, subtree: true, characterData: true });
  });
}

async function streamed(page, final) {
  const texts = await page.evaluate(() => window.__assistantTexts);
  return texts.some((text) => text.length > 0 && text.length < final.length && final.startsWith(text));
}

const sessionId = (page) => page.evaluate(() => localStorage.getItem("morvik:support:sid"));

// -------------------------------------------------------------- journeys --

test("a tapped question answers at once; a typed one streams its reply", async () => {
  const { context, page, watch } = await openShop();
  const chat = await openChat(page);
  await chat.getByText("常见问题").waitFor();
  await chat.getByRole("button", { name: "支持哪些付款方式?" }).click();
  await chat.getByText("目前支持:微信支付").waitFor();
  await chat.getByText("你可能还想问").waitFor();

  await recordAssistantText(page);
  await send(chat, "登录账号的时候一直提示密码错误");
  const answer = "卡密格式一般为「账号----密码」";
  await chat
    .locator('[data-role="assistant"]')
    .filter({ hasText: "仍然无法登录的,在质保期内转人工客服处理。" })
    .waitFor();
  const final = (await chat.locator('[data-role="assistant"]').last().textContent()) ?? "";
  assert.ok(final.startsWith(answer), final);
  assert.ok(await streamed(page, final), "the reply grew piece by piece");

  // The next poll lists the kept reply, now with its time.
  await chat.locator('[data-role="assistant"]').last().locator("time").waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("credentials wait for proof: a wrong order number is refused, the buyer's own opens them", async () => {
  const email = `buyer-${Date.now()}@example.com`;
  const { orderId, kami } = await paidOrder(email);
  const other = await paidOrder(`someone-else-${Date.now()}@example.com`);
  const { context, page, watch } = await openShop({ email });
  const chat = await openChat(page);

  await send(chat, "我的卡密在哪里?");
  const box = chat.getByRole("form", { name: "验证身份" });
  await box.waitFor();
  assert.equal(await chat.getByText(kami).count(), 0);

  for (const wrong of ["12345", other.orderId]) {
    await box.getByPlaceholder("输入订单号").fill(wrong);
    await box.getByRole("button", { name: "验证", exact: true }).click();
    await box.getByRole("alert").filter({ hasText: "订单号或验证码不正确,请重试" }).waitFor();
  }

  await recordAssistantText(page);
  await box.getByPlaceholder("输入订单号").fill(orderId);
  await box.getByRole("button", { name: "验证", exact: true }).click();
  await box.waitFor({ state: "detached" });
  await chat
    .locator('[data-role="user"]')
    .filter({ hasText: "我已完成身份验证,请帮我查看订单详情。" })
    .first()
    .waitFor();
  await chat.locator('[data-role="assistant"]').filter({ hasText: kami }).waitFor();
  assert.equal(await chat.getByText(other.kami).count(), 0);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("handed to an agent: replies arrive by polling and count as unread while the chat is closed", async () => {
  const { context, page, watch } = await openShop();
  await page.clock.install();
  const chat = await openChat(page);
  await chat.getByRole("button", { name: "转人工客服" }).click();
  await chat.getByText("正在为你转接人工…").waitFor();
  await chat.getByText("已为你转接人工客服").waitFor();
  await send(chat, "我的订单一直显示处理中");
  await chat.getByText("已送达").waitFor();

  await chat.getByRole("button", { name: "收起客服窗口" }).click();
  const id = await sessionId(page);
  await post("/api/sandbox/support/agent", {
    sessionId: id,
    content: "你好,我是客服小林[微笑]",
    agentName: "小林",
  });
  await post("/api/sandbox/support/agent", { sessionId: id, content: "订单已经为你处理好了" });

  // Closed, the chat asks every 30 seconds.
  await page.clock.fastForward("00:31");
  const badge = page.getByRole("status", { name: "2 条未读消息" });
  await badge.waitFor();
  assert.equal(await badge.textContent(), "2");

  await page.getByRole("button", { name: "打开在线客服" }).click();
  await chat.getByText("订单已经为你处理好了").waitFor();
  await chat.getByText("小林", { exact: true }).waitFor();
  await chat.getByText("人工客服", { exact: true }).first().waitFor();
  await chat.getByText("已读").waitFor();
  await chat.getByRole("button", { name: "收起客服窗口" }).click();
  await page.getByRole("button", { name: "打开在线客服" }).waitFor();
  assert.equal(await page.getByRole("status", { name: /未读消息/ }).count(), 0);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

// A 1 x 1 PNG.
const PIXEL =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

async function paste(page, { base64, size, type }) {
  await page.evaluate(
    ({ base64, size, type }) => {
      const bytes = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) : new Uint8Array(size);
      const data = new DataTransfer();
      data.items.add(new File([bytes], "pasted.png", { type }));
      const input = document.querySelector('[role="dialog"] textarea');
      input.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
    },
    { base64, size, type },
  );
}

test("a pasted picture is uploaded and sent; one over 5 MB is refused before any upload", async () => {
  const { context, page, watch } = await openShop();
  const uploads = [];
  page.on("request", (request) => {
    if (request.url().includes("/api/support/upload")) uploads.push(request.url());
  });
  const chat = await openChat(page);

  await paste(page, { size: 6 * 1024 * 1024, type: "image/png" });
  await page.getByText("图片不能超过 5MB").waitFor();
  assert.equal(uploads.length, 0);

  await paste(page, { base64: PIXEL, type: "image/png" });
  await chat.getByRole("button", { name: "预览图片" }).waitFor();
  assert.equal(uploads.length, 1);
  await chat.getByRole("button", { name: "发送" }).click();
  // While the next poll replaces the local bubble, both may be on screen for a moment.
  const sent = chat.locator('[data-role="user"] img').last();
  await sent.waitFor();
  await page.waitForFunction(
    () => document.querySelector('[role="dialog"] [data-role="user"] img')?.naturalWidth === 1,
  );
  assert.match(await sent.getAttribute("src"), /\/api\/support\/images\/[0-9a-f]{32}\.png$/);

  // Pasted text goes into the input as usual.
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: service.origin });
  await page.evaluate(() => navigator.clipboard.writeText("订单号 123"));
  await chat.getByPlaceholder("输入你的问题…").focus();
  await page.keyboard.press("Control+V");
  assert.equal(await chat.getByPlaceholder("输入你的问题…").inputValue(), "订单号 123");
  assert.equal(uploads.length, 1);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("an over-long message stays with its reason; pictures come by the attach button and by dropping", async () => {
  const { context, page, watch } = await openShop();
  const chat = await openChat(page);
  const input = chat.getByPlaceholder("输入你的问题…");

  await input.fill("好".repeat(3700));
  await chat.getByText("3700/4000 字").waitFor();
  await input.fill("好".repeat(4001));
  await input.press("Enter");
  await chat.getByRole("alert").getByText("消息过长：最多 4000 字，请删减后再发送").waitFor();
  assert.equal((await input.inputValue()).length, 4001, "the text is kept");
  assert.ok(await chat.getByRole("button", { name: "发送" }).isDisabled());
  await input.fill("");

  const png = Buffer.from(PIXEL, "base64");
  const chooser = page.waitForEvent("filechooser");
  await chat.getByRole("button", { name: "添加图片" }).click();
  await (await chooser).setFiles({ name: "chosen.png", mimeType: "image/png", buffer: png });
  await chat.getByRole("button", { name: "预览图片" }).waitFor();
  await chat.getByRole("button", { name: "移除" }).click();

  await page.evaluate((base64) => {
    const data = new DataTransfer();
    data.items.add(
      new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], "dropped.png", { type: "image/png" }),
    );
    const target = document.querySelector('[role="dialog"] textarea');
    for (const type of ["dragover", "drop"])
      target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  }, PIXEL);
  await chat.getByRole("button", { name: "预览图片" }).waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});
