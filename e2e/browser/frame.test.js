import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { DESKTOP_UA, MOBILE_UA, simulateDesktopShell, skipDailyNotice } from "../lib/shop.js";

const SHOTS = "/tmp/shots-frame";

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

const rendered = (page) => page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);

test("the service serves the front end, which marks the root and renders", async () => {
  const page = await browser.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/"));
  await rendered(page);
  const root = await page.evaluate(() => ({
    ...document.documentElement.dataset,
    lang: document.documentElement.lang,
  }));
  assert.equal(root.lang, "zh");
  assert.equal(root.appShell, "browser");
  assert.equal(root.nativeApp, undefined);
  assert.deepEqual(watch.errors, []);
  await page.close();
});

test("client-side routes fall back to the entry page; redirects leave no history entry", async () => {
  const page = await browser.newPage();
  const response = await page.goto(service.url("/orders/search"));
  assert.equal(response.status(), 200);
  assert.match(response.headers()["content-type"], /text\/html/);

  await page.goto(service.url("/#/categories"));
  await rendered(page);
  await page.evaluate(() => (location.hash = "#/recharge"));
  await page.waitForFunction(() => location.hash === "#/account/recharge");
  await page.goBack();
  await page.waitForFunction(() => location.hash === "#/categories");

  await page.goto(service.url("/#/no/such/page"));
  await rendered(page);
  assert.equal(await page.evaluate(() => location.hash), "#/no/such/page");
  await page.close();
});

describe("theme before the first paint", () => {
  // The inline script decides before any module runs; record the class at the
  // moment parsing ends, before deferred and module scripts execute.
  const recordEarlyTheme = () => {
    document.addEventListener("readystatechange", () => {
      if (document.readyState === "interactive" && window.__earlyDark === undefined) {
        window.__earlyDark = document.documentElement.classList.contains("dark");
      }
    });
  };

  for (const [clock, dark] of [
    ["17:59", false],
    ["18:00", true],
  ]) {
    test(`a browser opened at ${clock} starts ${dark ? "dark" : "light"}`, async () => {
      const context = await browser.newContext({ timezoneId: "Asia/Shanghai" });
      const page = await context.newPage();
      await page.clock.install({ time: new Date(`2026-12-15T${clock}:00+08:00`) });
      await page.addInitScript(recordEarlyTheme);
      await page.goto(service.url("/"));
      await rendered(page);
      assert.equal(await page.evaluate(() => window.__earlyDark), dark);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), dark);
      await context.close();
    });
  }

  test("a stored choice wins over the clock", async () => {
    const context = await browser.newContext({ timezoneId: "Asia/Shanghai" });
    const page = await context.newPage();
    await page.clock.install({ time: new Date("2026-12-15T12:00:00+08:00") });
    await page.addInitScript(() => localStorage.setItem("morvik:theme", "dark"));
    await page.addInitScript(recordEarlyTheme);
    await page.goto(service.url("/"));
    await rendered(page);
    assert.equal(await page.evaluate(() => window.__earlyDark), true);
    await context.close();
  });
});

test("desktop chrome: title bar and sidebar call the host; screenshots in zh light and en dark", async () => {
  const context = await browser.newContext({ userAgent: DESKTOP_UA, viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const watch = watchPage(page);
  await page.addInitScript(simulateDesktopShell);
  await page.addInitScript(skipDailyNotice);
  await page.goto(service.url("/"));
  await page.evaluate(() => localStorage.setItem("morvik:theme", "light"));
  await page.reload();
  await rendered(page);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.appShell), "desktop");
  await page.getByRole("button", { name: "最小化" }).click();
  await page.getByRole("button", { name: "关闭" }).click();
  const calls = await page.evaluate(() => window.__bridgeCalls);
  assert.ok(calls.includes("plugin:window|is_maximized"), calls.join());
  assert.ok(calls.includes("plugin:window|minimize"), calls.join());
  assert.ok(calls.includes("plugin:window|close"), calls.join());
  assert.equal(
    await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--desktop-sidebar-w").trim(),
    ),
    "180px",
  );
  await page.screenshot({ path: `${SHOTS}/desktop-zh-light.png` });

  await page.evaluate(() => {
    localStorage.setItem("morvik:theme", "dark");
    localStorage.setItem("morvik:locale", "en");
  });
  await page.reload();
  await rendered(page);
  await page.getByRole("button", { name: "Minimize" }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
  await page.screenshot({ path: `${SHOTS}/desktop-en-dark.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("mobile chrome: header title and the primary tab bar", async () => {
  const context = await browser.newContext({
    userAgent: MOBILE_UA,
    viewport: { width: 390, height: 844 },
    hasTouch: true,
  });
  const page = await context.newPage();
  await page.addInitScript(skipDailyNotice);
  await page.goto(service.url("/#/orders/search"));
  await rendered(page);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.appShell), "mobile");
  const tabs = page.getByRole("navigation", { name: "主导航" });
  await tabs.waitFor();
  await tabs.getByText("分类").click();
  await page.waitForFunction(() => location.hash === "#/categories");
  await page.screenshot({ path: `${SHOTS}/mobile-zh.png` });
  await context.close();
});

test("no presence report while the page is hidden; one at once when it shows again", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  let reports = 0;
  await page.route("**/api/presence", (route) => {
    reports += 1;
    return route.continue();
  });
  await page.addInitScript(() => {
    window.__visibility = "hidden";
    Object.defineProperty(document, "visibilityState", { get: () => window.__visibility });
    Object.defineProperty(document, "hidden", { get: () => window.__visibility !== "visible" });
  });
  await page.goto(service.url("/"));
  await rendered(page);
  await page.waitForTimeout(500);
  assert.equal(reports, 0);
  await page.evaluate(() => {
    window.__visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await page.waitForResponse("**/api/presence");
  assert.ok(reports >= 1);
  await context.close();
});
