// The AccsMarket panel in the browser against the real service, whose client
// talks to the sandbox marketplace: a supplier account logs in stage by
// stage, the catalogue syncs with a progress bar (and goes on by itself after
// a restart of the service), and a quick order paid by crypto on the
// marketplace's payment page is delivered into the stock pool.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { signInStaffByCode, skipDailyNotice, waitFor } from "../lib/shop.js";

const STAFF = "supplier-ops@example.com";
const ACCOUNT = "buyer@accs.example";
const PASSWORD = "sandbox account password";
const SHOTS = process.env.MORVIK_SHOTS ?? "/tmp/shots-accsmarket";

let service;
let browser;
let token;

async function marketplace(path, body) {
  const response = await fetch(service.url(`/sandbox/accsmarket/${path}`), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, await response.text());
}

// The sync's progress as the service reports it to staff.
async function syncState() {
  const response = await fetch(service.url("/api/accsmarket/sync"), {
    headers: { authorization: `Bearer ${token}` },
  });
  assert.equal(response.status, 200);
  return response.json();
}

// Every text a toast showed, in order, kept on the page.
function recordToasts() {
  window.__toasts = [];
  new MutationObserver(() => {
    for (const node of document.querySelectorAll("[data-sonner-toast]")) {
      const text = node.textContent ?? "";
      if (text && window.__toasts.at(-1) !== text) window.__toasts.push(text);
    }
    const bar = document.querySelector('[data-testid="accs-sync-progress"]');
    if (bar) (window.__progress ??= []).push(bar.textContent ?? "");
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function panel() {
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
  await context.addInitScript(recordToasts);
  const page = await context.newPage();
  const watch = watchPage(page);
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(service.url("/#/admin?p=accsmarket"));
  const root = page.locator('section.admin-panel[data-panel="accsmarket"]');
  await root.waitFor();
  const toasts = () => page.evaluate(() => window.__toasts);
  return { context, page, root, watch, toasts };
}

before(async () => {
  service = await startService({ extraArgs: ["--staff-email", STAFF] });
  browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
  const context = await browser.newContext();
  token = await signInStaffByCode(service, STAFF, await context.newPage());
  await context.close();
  await marketplace("accounts", { email: ACCOUNT, password: PASSWORD, balance: 0 });
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

test("a supplier account logs in stage by stage", async () => {
  const { context, page, root, watch, toasts } = await panel();
  await root.getByRole("tab", { name: "设置" }).click();
  await root.getByLabel("Email").fill(ACCOUNT);
  await root.getByLabel("密码").fill(PASSWORD);
  await root.getByRole("button", { name: "登录", exact: true }).click();
  await page.locator("[data-sonner-toast]", { hasText: "登录已更新" }).waitFor();
  const seen = (await toasts()).join("\n");
  for (const stage of ["打开登录页", "求解 reCAPTCHA", "提交表单", "确认会话"])
    assert.match(seen, new RegExp(stage));
  const row = root.getByTestId("accs-account").filter({ hasText: ACCOUNT });
  await row.getByText("在线").waitFor();
  // The password field is cleared and the password never shown.
  assert.equal(await root.getByLabel("密码").inputValue(), "");
  assert.doesNotMatch(await root.innerText(), new RegExp(PASSWORD));
  await page.screenshot({ path: `${SHOTS}/accounts.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("the catalogue syncs with a progress bar, and a restart mid-way resumes it by itself", async () => {
  await marketplace("control", { delayMs: 150 });
  let { context, page, root, watch } = await panel();
  await root.getByTestId("accs-sync").click();
  await root.getByTestId("accs-sync-progress").waitFor();
  await waitFor(
    async () => /^(?:[1-9]\d?)% \S/.test(await root.getByTestId("accs-sync-progress").innerText()),
    "a partial percentage",
    30_000,
  );
  const before = await syncState();
  assert.equal(before.finished, false);
  await page.screenshot({ path: `${SHOTS}/sync-progress.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();

  // The service stops mid-way and starts again on the same database: the
  // sync goes on from where it was, with nobody asking.
  await service.restart();
  await marketplace("control", { delayMs: 40 });
  const resumed = await syncState();
  assert.ok(resumed.done >= before.done, `resumed at ${resumed.done}, stopped at ${before.done}`);
  assert.ok(/outcome=resumed/.test(service.log()), "the service says it resumed the sync");

  // It may end before anyone looks, so the end is read from the service.
  await waitFor(async () => (await syncState()).finished, "the resumed sync's end", 60_000);
  ({ context, page, root, watch } = await panel());
  const badge = root.getByText(/^共 \d+ 个商品$/).first();
  await waitFor(
    async () => Number((await badge.innerText()).match(/\d+/)[0]) > 300,
    "over 300 products listed",
  );
  // No resume dialog: nothing was left unfinished.
  assert.equal(await page.getByText("上次同步未完成").count(), 0);
  await root.getByTestId("accs-products").waitFor();
  await page.screenshot({ path: `${SHOTS}/products.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
  await marketplace("control", { delayMs: 0 });
});

test("a quick order paid by crypto is delivered into the stock pool", async () => {
  const { context, page, root, watch } = await panel();
  await root.getByRole("tab", { name: "订单管理" }).click();
  await root.getByTestId("accs-picker-search").fill("40003");
  await root.getByTestId("accs-picker-entry").first().click();
  // Never fetched before: the cache asks for a live lookup.
  await root.getByText("缓存中没有报价,请重新拉取供应商").waitFor();
  await root.getByRole("button", { name: "重新拉取供应商" }).click();
  await root.getByTestId("accs-offers").locator("input[type=radio]:checked").waitFor();
  await root.getByTestId("accs-payment").selectOption("109");
  await root.getByTestId("accs-place-order").click();

  // The marketplace's payment page, in the dialog's frame.
  const dialog = page.getByRole("dialog", { name: "支付页面" });
  await dialog.waitFor();
  const frame = dialog.frameLocator("iframe");
  await frame.getByRole("button", { name: "Pay (sandbox)" }).click();
  await frame.getByText("Paid").waitFor();
  await dialog.getByRole("button", { name: "关闭" }).click();

  // The service sees the payment on its own; the history shows the delivery.
  await waitFor(
    async () => {
      await root.getByRole("button", { name: "同步订单" }).click();
      return (await root.getByTestId("accs-order-status").first().innerText()) === "已交付";
    },
    "the delivery",
    30_000,
  );
  await root.getByTestId("accs-order").first().getByRole("button", { name: "查看卡密" }).click();
  const credentials = await root.getByTestId("accs-kami").inputValue();
  assert.match(credentials, /----/);

  // The item's local stock now holds what was delivered.
  await root.getByRole("button", { name: "刷新", exact: true }).click();
  await root.getByRole("tab", { name: "商品同步" }).click();
  const first = root.getByTestId("accs-products").locator("tbody tr").first();
  await waitFor(async () => (await first.innerText()).includes("#40003"), "the item on top");
  assert.equal((await first.locator(".admin-chip").first().innerText()).trim(), "1");
  await page.screenshot({ path: `${SHOTS}/orders.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});
