// The desktop pet's console panel in the browser against the real service in
// sandbox mode: an effect previewed on the console's own stage (and sent to
// the storefront's pet as a window event), an effect cloned, a built-in
// overridden and returned to its default, the news feeds checked.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { signInStaffByCode, waitFor } from "../lib/shop.js";

const STAFF = "pet-keeper@example.com";
const SHOTS = process.env.MORVIK_SHOTS ?? "/tmp/shots-pet";

let service;
let browser;
let token;

async function petPanel({ locale = "zh", theme = "light" } = {}) {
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
  page.on("dialog", (dialog) => void dialog.accept());
  await page.goto(service.url("/#/admin?p=pet-system"));
  await page.locator('section.admin-panel[data-panel="pet-system"]').waitFor();
  return { page, context, watch };
}

const effectRow = (page, id) => page.locator(`li.pet-effect[data-effect="${id}"]`);

before(async () => {
  service = await startService({ extraArgs: ["--staff-email", STAFF, "--allow-private-feeds"] });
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

test("fireworks play on the console's stage and reach the pet as a window event", async () => {
  const { page, context, watch } = await petPanel();
  await page.getByRole("button", { name: /特效系统/ }).click();
  await page.evaluate(() => {
    window.addEventListener("rave:fx", (event) => (window.__previewed = event.detail.id));
  });
  await effectRow(page, "fireworks").getByRole("button", { name: "预览" }).click();
  const stage = page.getByRole("img", { name: "特效预览" });
  await waitFor(
    async () => Number(await stage.getAttribute("data-particles")) > 50,
    "particles on the stage",
  );
  assert.equal(await page.evaluate(() => window.__previewed), "fireworks");
  // The canvas holds drawn pixels, not only its background.
  const lit = await stage.evaluate((canvas) => {
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n += 1;
    return n;
  });
  assert.ok(lit > 200, `lit pixels: ${lit}`);
  await stage.screenshot({ path: `${SHOTS}/fireworks-stage.png` });
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("an effect is cloned, a built-in overridden and returned to its default", async () => {
  const { page, context, watch } = await petPanel();
  await page.getByRole("button", { name: /特效系统/ }).click();

  await effectRow(page, "fireworks").getByRole("button", { name: "克隆" }).click();
  const editor = page.getByRole("group", { name: "新建特效" });
  assert.equal(await editor.getByLabel("特效 ID").inputValue(), "fireworks_2");
  await editor.getByLabel("英文名称").fill("Fireworks again");
  await editor.getByRole("button", { name: "保存" }).click();
  await page.getByText("特效已保存").waitFor();
  await effectRow(page, "fireworks_2").getByText("自定义").waitFor();
  await page.getByText("共 24 个特效").waitFor();

  await effectRow(page, "fireworks").getByRole("button", { name: "编辑" }).click();
  const edit = page.getByRole("group", { name: "编辑特效" });
  await edit.getByLabel("粒子数(0–400)").first().fill("250");
  await edit.getByRole("button", { name: "保存" }).click();
  await effectRow(page, "fireworks").getByText("已修改").waitFor();
  await page.screenshot({ path: `${SHOTS}/effects-modified.png`, fullPage: true });

  await effectRow(page, "fireworks").getByRole("button", { name: "恢复默认" }).click();
  await page.getByText("已恢复默认").first().waitFor();
  await effectRow(page, "fireworks").getByText("内置").waitFor();

  await effectRow(page, "fireworks_2").getByRole("button", { name: "删除" }).click();
  await effectRow(page, "fireworks_2").waitFor({ state: "detached" });
  await page.getByText("共 23 个特效").waitFor();
  assert.deepEqual(watch.errors, []);
  await context.close();
});

test("the news feeds are saved and checked, a broken one reported (English, dark)", async () => {
  const { page, context, watch } = await petPanel({ locale: "en", theme: "dark" });
  await page.getByRole("heading", { name: "Desktop pet" }).waitFor();
  await page.getByRole("button", { name: /Idle-thought feeds/ }).click();
  await page
    .getByLabel("RSS feed addresses")
    .fill(
      [service.url("/sandbox/feeds/news.rss"), "not a feed", service.url("/sandbox/feeds/broken.xml")].join(
        "\n",
      ),
    );
  await page.getByRole("button", { name: "Save" }).last().click();
  await page.getByText("2 valid feeds in use").waitFor();
  await page.getByRole("button", { name: "Check feeds" }).click();
  await page.getByText("Sandbox News: 3 items").waitFor();
  await page.getByText("Failed: not well-formed XML").waitFor();
  await page.screenshot({ path: `${SHOTS}/feeds-dark-en.png`, fullPage: true });
  assert.deepEqual(watch.errors, []);
  await context.close();
});
