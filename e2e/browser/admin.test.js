// The staff console in the browser against the real service in sandbox mode:
// the three ways in (a password set from the command line, a mailed code, the
// sandbox Lark page), every menu item on the web page and in the desktop
// sidebar, deep links, the mobile overview's figures over the bearer-
// authenticated RPC client, and a revoked token signing the console out.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, ROOT, startService, watchPage } from "../lib/harness.js";
import {
  DESKTOP_UA,
  MOBILE_UA,
  mailsTo,
  simulateDesktopShell,
  skipDailyNotice,
  waitFor,
} from "../lib/shop.js";

const SHOTS = "/tmp/shots-admin";
const STAFF = "ops@example.com";
// One address a test: a code may be asked for once a minute per address.
const MOBILE_STAFF = "mobile-ops@example.com";
const DESKTOP_STAFF = "desktop-ops@example.com";
const LARK_STAFF = "lark-ops@example.com";
const USAGE_STAFF = "usage-ops@example.com";
const SETTINGS_STAFF = "settings-ops@example.com";
const PASSWORD_STAFF = "keeper@example.com";
const PASSWORD = "a-long-console-passphrase";
const PANEL_COUNT = 17;

let service;
let browser;

before(async () => {
  service = await startService({
    extraArgs: [STAFF, MOBILE_STAFF, DESKTOP_STAFF, LARK_STAFF, USAGE_STAFF, SETTINGS_STAFF].flatMap(
      (email) => ["--staff-email", email],
    ),
  });
  browser = await launchBrowser();
  mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

const TOKEN_KEY = "morvik:admin:token";
const EMAIL_KEY = "morvik:admin:email";

const storedToken = (page) => page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY);

// Signs in on the console's login screen with a code from the sandbox mailbox; returns the stored token.
async function signInByCode(page, email = STAFF) {
  await page.goto(service.url("/#/admin"));
  await page.getByRole("tab", { name: "邮箱验证码" }).click();
  await page.getByLabel("管理员邮箱").fill(email);
  const seen = (await mailsTo(service, email)).length;
  await page.getByRole("button", { name: "获取验证码" }).click();
  await page.getByText("验证码已发送(如未收到请检查垃圾箱)").waitFor();
  const mails = await waitFor(async () => {
    const list = await mailsTo(service, email);
    return list.length > seen && list;
  }, `a code mail to ${email}`);
  const code = mails[0].text.match(/\b(\d{6})\b/)[1];
  await page.getByLabel("验证码", { exact: true }).fill(code);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("button", { name: "登出" }).waitFor();
  return storedToken(page);
}

// Runs in the page, so it takes what it stores as an argument: a closure's variables do not travel there.
const storeEntries = (entries) => entries.forEach(([key, value]) => localStorage.setItem(key, value));
const signedIn = (token, email) => [
  [TOKEN_KEY, token],
  [EMAIL_KEY, email],
];

// Opens every group and selects every panel in `menu`; returns the labels visited.
// The web menu keeps one group open at a time, so groups are opened one by one.
async function walkEveryPanel(page, menu) {
  const visited = new Set();
  await menu.locator("[aria-current=page]").waitFor();
  const groups = menu.locator("button[aria-expanded]");
  for (let group = -1; group < (await groups.count()); group++) {
    if (group >= 0 && (await groups.nth(group).getAttribute("aria-expanded")) === "false")
      await groups.nth(group).click();
    for (const item of await menu.locator("button:not([aria-expanded])").all()) {
      const label = (await item.textContent()).trim();
      if (visited.has(label)) continue;
      await item.click();
      await menu.locator("[aria-current=page]", { hasText: label }).waitFor();
      await page.locator(".admin-main").waitFor();
      visited.add(label);
    }
  }
  return visited;
}

// Walks every menu item with `token` on the web page and in the desktop client's sidebar.
async function walkBothLayouts(token, email) {
  for (const layout of ["web", "desktop"]) {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 860 },
      ...(layout === "desktop" ? { userAgent: DESKTOP_UA } : {}),
    });
    if (layout === "desktop") await context.addInitScript(simulateDesktopShell);
    await context.addInitScript(storeEntries, signedIn(token, email));
    const page = await context.newPage();
    const watch = watchPage(page);
    await page.goto(service.url("/#/admin"));
    const menu =
      layout === "web"
        ? page.getByRole("navigation", { name: "管理菜单" })
        : page.locator(".admin-sidebar-menu");
    const visited = await walkEveryPanel(page, menu);
    assert.equal(visited.size, PANEL_COUNT, `${layout}: ${[...visited].join(", ")}`);
    assert.deepEqual(watch.errors, []);
    await context.close();
  }
}

test("web page: a wrong password is refused, a mailed code signs in; menu, deep link and sign-out", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.addInitScript(() => localStorage.setItem("morvik:theme", "light"));

  await page.goto(service.url("/#/admin"));
  await page.getByLabel("账号").fill(STAFF);
  await page.getByLabel("密码").fill("not-the-password");
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("alert").waitFor();
  assert.equal(await storedToken(page), null);

  const token = await signInByCode(page);
  assert.ok(token);
  const header = page.getByRole("banner");
  assert.match(await header.textContent(), new RegExp(STAFF.replace(".", "\\.")));
  await page.screenshot({ path: `${SHOTS}/web-zh-light.png` });

  const menu = page.getByRole("navigation", { name: "管理菜单" });
  await menu.getByRole("button", { name: /客服系统/ }).click();
  await menu.getByRole("button", { name: /客服会话/ }).click();
  assert.match(await menu.locator("[aria-current=page]").textContent(), /客服会话/);

  await page.goto(service.url("/#/admin?p=sales"));
  await page.reload();
  await menu.locator("[aria-current=page]", { hasText: "销售大盘" }).waitFor();
  await walkBothLayouts(token, STAFF);

  await header.getByRole("button", { name: "登出" }).click();
  await page.getByRole("button", { name: "登录", exact: true }).waitFor();
  assert.equal(await storedToken(page), null);
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("a staff member added from the command line signs in by password", async () => {
  const bin = resolve(ROOT, process.env.MORVIK_SERVER_BIN ?? "build/bin/morvik-server");
  const added = spawnSync(bin, ["staff", "add", PASSWORD_STAFF, "--db", service.dbPath], {
    input: `${PASSWORD}\n`,
    encoding: "utf8",
  });
  assert.equal(added.status, 0, added.stderr);

  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/#/admin"));
  await page.getByLabel("账号").fill(PASSWORD_STAFF);
  await page.getByLabel("密码").fill(PASSWORD);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("button", { name: "登出" }).waitFor();
  const token = await storedToken(page);
  assert.ok(token);
  assert.deepEqual(watch.errors, []);
  await context.close();
  await walkBothLayouts(token, PASSWORD_STAFF);
});

test("a staff member signs in through the sandbox Lark page; denying signs nobody in", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/#/admin"));

  // Denied first: the console keeps waiting and can be cancelled.
  let [approval] = await Promise.all([
    context.waitForEvent("page"),
    page.getByRole("button", { name: "用飞书登录" }).click(),
  ]);
  await approval.getByRole("button", { name: "拒绝" }).click();
  // Closing the page while its refusal is still loading can hang; close it once that page is shown.
  await approval.getByText("可以关闭此窗口", { exact: false }).waitFor();
  await approval.close();
  await page.getByRole("button", { name: "取消" }).click();
  await page.getByRole("button", { name: "用飞书登录" }).waitFor();
  assert.equal(await storedToken(page), null);

  [approval] = await Promise.all([
    context.waitForEvent("page"),
    page.getByRole("button", { name: "用飞书登录" }).click(),
  ]);
  await page.getByText("等待飞书授权中…请在打开的页面完成确认").waitFor();
  await approval.getByRole("button", { name: LARK_STAFF, exact: true }).click();
  await page.getByRole("button", { name: "登出" }).waitFor();
  const header = page.getByRole("banner");
  assert.match(await header.textContent(), /lark-ops@example\.com/);
  const token = await storedToken(page);
  assert.deepEqual(watch.errors, []);
  await context.close();
  await walkBothLayouts(token, LARK_STAFF);
});

test("mobile client: the overview's figures come over the admin client; a revoked token signs out", async () => {
  const signer = await browser.newContext();
  const token = await signInByCode(await signer.newPage(), MOBILE_STAFF);
  await signer.close();

  const context = await browser.newContext({
    userAgent: MOBILE_UA,
    viewport: { width: 390, height: 844 },
    isMobile: true,
    hasTouch: true,
  });
  await context.addInitScript(storeEntries, signedIn(token, MOBILE_STAFF));
  await context.addInitScript(() => localStorage.setItem("morvik:theme", "dark"));
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/#/admin"));
  const gmv = page.locator(".admin-m-figure", { hasText: "今日成交额" }).locator(".admin-m-figure-value");
  assert.match(await gmv.textContent(), /^¥[\d,]+$/);
  assert.equal(await page.locator(".admin-m-figure").count(), 4);
  await page.screenshot({ path: `${SHOTS}/mobile-zh-dark.png` });

  await page.getByRole("navigation").getByRole("button", { name: /我的/ }).click();
  await page.getByText(MOBILE_STAFF).waitFor();
  await page.getByRole("button", { name: "退出登录" }).click();
  await page.waitForFunction(() => location.hash === "#/");

  // The signed-out token is refused now: a console still holding it signs out with a notice.
  const stale = await browser.newContext({ userAgent: MOBILE_UA, viewport: { width: 390, height: 844 } });
  await stale.addInitScript(storeEntries, signedIn(token, MOBILE_STAFF));
  const stalePage = await stale.newPage();
  await stalePage.goto(service.url("/#/admin"));
  await stalePage.getByText("登录已过期,请重新登录").waitFor();
  assert.deepEqual(watch.errors, []);
  await stale.close();
  await context.close();
});

test("desktop client: the sidebar carries the menu and the account menu signs out after confirming", async () => {
  const signer = await browser.newContext();
  const token = await signInByCode(await signer.newPage(), DESKTOP_STAFF);
  await signer.close();

  const context = await browser.newContext({
    userAgent: DESKTOP_UA,
    viewport: { width: 1280, height: 860 },
  });
  await context.addInitScript(simulateDesktopShell);
  await context.addInitScript(storeEntries, signedIn(token, DESKTOP_STAFF));
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/#/admin?p=categories"));
  const sidebar = page.locator(".desktop-sidebar");
  await sidebar.getByRole("link", { name: "返回首页" }).waitFor();
  await sidebar.getByRole("button", { name: /客服系统/ }).click();
  await sidebar.getByRole("button", { name: /客服 FAQ/ }).click();
  await page.locator(".admin-main", { hasText: "客服 FAQ" }).waitFor();
  assert.equal(
    await sidebar.getByRole("button", { name: /供应商管理/ }).getAttribute("aria-expanded"),
    "true",
  );
  await page.screenshot({ path: `${SHOTS}/desktop-zh.png` });

  await sidebar.getByRole("button", { name: /管理员/ }).click();
  await page.getByRole("button", { name: "🚪 退出登录" }).click();
  const dialog = page.getByRole("dialog", { name: "确认退出登录?" });
  await dialog.getByRole("button", { name: "退出登录" }).click();
  await page.getByRole("button", { name: "登录", exact: true }).waitFor();
  assert.equal(
    await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--desktop-sidebar-w").trim(),
    ),
    "0px",
  );
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("usage panel: a buyer's question answered by the model shows in the figures and the call log", async () => {
  const buyer = await browser.newContext();
  const shop = await buyer.newPage();
  await shop.addInitScript(skipDailyNotice);
  await shop.goto(service.url("/"));
  await shop.getByRole("button", { name: "打开在线客服" }).click();
  const chat = shop.getByRole("dialog", { name: "在线客服" });
  const answers = chat.locator('[data-role="assistant"]');
  await shop.waitForFunction(() => localStorage.getItem("morvik:support:sid"));
  const before = await answers.count();
  await chat.getByPlaceholder("输入你的问题…").fill("买到的账号可以用多久?");
  await chat.getByPlaceholder("输入你的问题…").press("Enter");
  await waitFor(async () => (await answers.count()) > before, "the assistant's answer");
  await buyer.close();

  const signer = await browser.newContext();
  const token = await signInByCode(await signer.newPage(), USAGE_STAFF);
  await signer.close();
  for (const [language, theme] of [
    ["zh", "light"],
    ["en", "dark"],
  ]) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
    await context.addInitScript(storeEntries, [
      ...signedIn(token, USAGE_STAFF),
      ["morvik:theme", theme],
      ["morvik:locale", language],
    ]);
    const page = await context.newPage();
    const watch = watchPage(page);
    await page.goto(service.url("/#/admin?p=agent-usage"));
    const panel = page.locator(".usage-panel");
    const support = language === "zh" ? "在线客服" : "Customer service";
    await panel.locator(".usage-log-row", { hasText: support }).first().waitFor();
    const total = panel.locator(".admin-tile", { hasText: language === "zh" ? "总调用" : "Total calls" });
    assert.notEqual((await total.locator(".admin-tile-value").textContent()).trim(), "0");
    await page.screenshot({ path: `${SHOTS}/usage-${language}-${theme}.png`, fullPage: true });
    assert.deepEqual(watch.errors, []);
    await context.close();
  }
});

test("settings panel: switches reach the storefront; a setting is added, renamed and deleted; a bad proxy form is refused", async () => {
  const signer = await browser.newContext();
  const token = await signInByCode(await signer.newPage(), SETTINGS_STAFF);
  await signer.close();
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  await context.addInitScript(storeEntries, [...signedIn(token, SETTINGS_STAFF), ["morvik:theme", "light"]]);
  await context.addInitScript(skipDailyNotice);
  const page = await context.newPage();
  const watch = watchPage(page);
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(service.url("/#/admin?p=settings"));
  const panel = page.locator(".settings-panel");
  const toast = (text) => page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();
  const runtime = async () => (await fetch(service.url("/api/public/runtime-config"))).json();

  // The support chat switch: the storefront loses its chat entry, then gets it back.
  await panel.getByRole("switch", { name: /启用客服系统/ }).click();
  await toast("客服系统已关闭");
  const shop = await context.newPage();
  await shop.goto(service.url("/"));
  await shop.locator("[data-page=home]").waitFor();
  assert.equal(await shop.getByRole("button", { name: "打开在线客服" }).count(), 0);
  await panel.getByRole("switch", { name: /启用客服系统/ }).click();
  await toast("客服系统已启用");
  await shop.reload();
  await shop.getByRole("button", { name: "打开在线客服" }).waitFor();
  await shop.close();

  await panel.getByRole("switch", { name: /开启审核模式/ }).click();
  await toast("审核模式已开启");
  assert.equal((await runtime()).auditMode, true);
  await panel.getByRole("switch", { name: /开启审核模式/ }).click();
  await toast("审核模式已关闭");
  assert.equal((await runtime()).auditMode, false);

  // The editor: add, save, rename (set the new key, delete the old one), delete.
  await panel.getByRole("button", { name: /当前配置/ }).click();
  const editor = panel.locator(".settings-cards");
  const keyField = (key) =>
    editor.locator(`input[aria-label=key]`).and(editor.locator(`input[value="${key}"]`));
  await editor.getByRole("button", { name: "添加配置" }).first().click();
  await keyField("").fill("sales_report_hour");
  await editor.getByLabel("sales_report_hour").fill("9");
  await panel.getByText("有未保存的修改").waitFor();
  await panel.getByRole("button", { name: "保存全部修改" }).click();
  await toast("已保存");
  await panel.getByText("无修改").waitFor();
  await keyField("sales_report_hour").waitFor();

  await keyField("sales_report_hour").fill("sales_report_hour_utc");
  await panel.getByRole("button", { name: "保存全部修改" }).click();
  await panel.getByText("无修改").waitFor();
  await keyField("sales_report_hour_utc").waitFor();
  assert.equal(await keyField("sales_report_hour").count(), 0);

  const row = editor.locator(".settings-row", { has: page.locator('input[value="sales_report_hour_utc"]') });
  await row.getByRole("button", { name: "删除此项" }).click();
  await toast("已删除");
  await keyField("sales_report_hour_utc").waitFor({ state: "detached" });

  // Out of range: refused before anything is sent.
  await panel.getByRole("button", { name: /代理配置/ }).click();
  await panel.getByLabel("最大失败次数").fill("51");
  await panel.getByRole("button", { name: "保存代理配置" }).click();
  await toast("代理配置保存失败");
  await panel
    .getByRole("button", { name: /AI 助手/ })
    .first()
    .click();
  await panel.locator(".settings-providers li").first().waitFor();
  await page.screenshot({ path: `${SHOTS}/settings-zh-light.png`, fullPage: true });
  assert.deepEqual(watch.errors, []);
  await context.close();

  const dark = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  await dark.addInitScript(storeEntries, [
    ...signedIn(token, SETTINGS_STAFF),
    ["morvik:theme", "dark"],
    ["morvik:locale", "en"],
  ]);
  const darkPage = await dark.newPage();
  await darkPage.goto(service.url("/#/admin?p=settings"));
  for (const card of ["Proxy configuration", "AI assistant", "AI model assignment", "Current settings"])
    await darkPage
      .getByRole("button", { name: new RegExp(card) })
      .first()
      .click();
  await darkPage.locator(".settings-modules li").first().waitFor();
  await darkPage.screenshot({ path: `${SHOTS}/settings-en-dark.png`, fullPage: true });
  await dark.close();
});
