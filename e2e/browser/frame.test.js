import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";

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

test("the service serves the front end, which marks the root and renders", async () => {
  const page = await browser.newPage();
  const watch = watchPage(page);
  await page.goto(service.url("/"));
  await page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);
  const root = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    shell: document.documentElement.dataset.appShell,
    platform: document.documentElement.dataset.platform,
    native: document.documentElement.dataset.nativeApp,
  }));
  assert.deepEqual(root, { lang: "zh", shell: "browser", platform: root.platform, native: undefined });
  assert.deepEqual(watch.errors, []);
});

test("client-side routes fall back to the entry page and redirect in the fragment", async () => {
  const page = await browser.newPage();
  const response = await page.goto(service.url("/orders/search"));
  assert.equal(response.status(), 200);
  assert.match(response.headers()["content-type"], /text\/html/);
  await page.goto(service.url("/#/orders"));
  await page.waitForFunction(() => location.hash === "#/orders/search");
});
