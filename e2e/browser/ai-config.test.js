// The console's AI configuration in the browser against the real service in
// sandbox mode: a prompt edited and restored, skills imported from a ZIP
// archive and from a link, in both themes and at phone width.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, startService, watchPage } from "../lib/harness.js";
import { mailsTo, sandboxAiControl, skipDailyNotice, waitFor } from "../lib/shop.js";

const SHOTS = "/tmp/shots-ai-config";
const STAFF = "ai-ops@example.com";
const SKILL_MD =
  "---\nname: Refund helper\ndescription: When a buyer asks for a refund\n---\n\nCheck the order first.\n";

let service;
let browser;
let site;

// A small web site the link import reads from.
function startSite() {
  const server = createServer((req, res) => {
    if (req.url === "/refund/SKILL.md") {
      res.writeHead(200, { "Content-Type": "text/markdown" });
      return res.end(SKILL_MD.replace("Refund helper", "Linked helper"));
    }
    res.writeHead(404).end();
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

// A ZIP archive of stored (uncompressed) files.
function makeZip(files) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of files) {
    const nameBytes = Buffer.from(name);
    const data = Buffer.from(text);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(files.length, 8);
  end.writeUInt16LE(files.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

before(async () => {
  service = await startService({ extraArgs: ["--staff-email", STAFF] });
  browser = await launchBrowser();
  site = await startSite();
  mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await service?.stop();
  site?.close();
});

const TOKEN_KEY = "morvik:admin:token";
const EMAIL_KEY = "morvik:admin:email";
const storeEntries = (entries) => entries.forEach(([key, value]) => localStorage.setItem(key, value));

async function signInByCode(page) {
  await page.goto(service.url("/#/admin"));
  await page.getByRole("tab", { name: "邮箱验证码" }).click();
  await page.getByLabel("管理员邮箱").fill(STAFF);
  await page.getByRole("button", { name: "获取验证码" }).click();
  const mails = await waitFor(async () => {
    const list = await mailsTo(service, STAFF);
    return list.length > 0 && list;
  }, "a code mail");
  await page.getByLabel("验证码", { exact: true }).fill(mails[0].text.match(/\b(\d{6})\b/)[1]);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("button", { name: "登出" }).waitFor();
  return page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY);
}

let token;
async function consolePage({ locale = "zh", theme = "light", width = 1280 } = {}) {
  if (!token) {
    const signer = await browser.newContext();
    token = await signInByCode(await signer.newPage());
    await signer.close();
  }
  const context = await browser.newContext({ viewport: { width, height: 1000 } });
  await context.addInitScript(storeEntries, [
    [TOKEN_KEY, token],
    [EMAIL_KEY, STAFF],
    ["morvik:theme", theme],
    ["morvik:locale", locale],
  ]);
  await context.addInitScript(skipDailyNotice);
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept());
  return { context, page, watch: watchPage(page) };
}

const toast = (page, text) => page.locator("[data-sonner-toast]", { hasText: text }).first().waitFor();

test("prompts: an edited prompt loses its default badge, an empty one is refused, and it is restored", async () => {
  const { context, page, watch } = await consolePage();
  await page.goto(service.url("/#/admin?p=ai-prompts"));
  const editor = page.locator(".prompt-editor[data-feature=support]");
  await editor.locator(".prompt-default").waitFor();
  await page.getByText("图片翻译(图上红字)").waitFor();

  await editor.locator("textarea").fill("   ");
  await editor.getByRole("button", { name: "保存" }).click();
  await toast(page, "提示词不能为空");

  await editor.locator("textarea").fill("你是云栈铺的客服，回答要简短。");
  await editor.getByRole("button", { name: "保存" }).click();
  await toast(page, "提示词已保存");
  await editor.locator(".prompt-default").waitFor({ state: "detached" });
  await page.screenshot({ path: `${SHOTS}/prompts-zh-light.png`, fullPage: true });

  await editor.getByRole("button", { name: "恢复默认" }).click();
  await toast(page, "已恢复默认提示词");
  await editor.locator(".prompt-default").waitFor();
  assert.match(await editor.locator("textarea").inputValue(), /你是网店云栈铺的客服助手/);
  assert.deepEqual(watch.errors, []);
  await context.close();

  const dark = await consolePage({ locale: "en", theme: "dark" });
  await dark.page.goto(service.url("/#/admin?p=ai-prompts"));
  await dark.page.getByText("Picture translation (red text on images)").waitFor();
  await dark.page.locator(".prompt-editor[data-feature=support] textarea").waitFor();
  await dark.page.screenshot({ path: `${SHOTS}/prompts-en-dark.png`, fullPage: true });
  await dark.context.close();
});

test("skills: imported from a ZIP archive and, once private links are allowed, from a link", async () => {
  const { context, page, watch } = await consolePage();

  // Links to this machine are refused unless a setting allows them.
  await page.goto(service.url("/#/admin?p=settings"));
  const settings = page.locator(".settings-panel");
  await settings.getByRole("button", { name: /当前配置/ }).click();
  const cards = settings.locator(".settings-cards");
  await cards.getByRole("button", { name: "添加配置" }).first().click();
  await cards.locator('input[aria-label=key][value=""]').fill("skill_import_allow_private");
  await cards.getByLabel("skill_import_allow_private").fill("true");
  await settings.getByRole("button", { name: "保存全部修改" }).click();
  await toast(page, "已保存");

  await page.goto(service.url("/#/admin?p=ai-skills"));
  const panel = page.locator(".skills-panel");
  await panel.getByText("暂无 skill").waitFor();

  await panel.getByRole("button", { name: "导入 / AI 生成" }).click();
  const dialog = page.getByRole("dialog", { name: "导入或生成 skill" });
  const archive = join(tmpdir(), `skill-${process.pid}.zip`);
  writeFileSync(
    archive,
    makeZip([
      ["SKILL.md", SKILL_MD],
      ["docs/policy.md", "# Policy\nFourteen days."],
    ]),
  );
  await dialog.locator("input[type=file]").setInputFiles(archive);
  await toast(page, "已从压缩包导入");
  await panel.locator(".skills-list li", { hasText: "Refund helper" }).waitFor();
  await panel.locator(".skills-tree").getByRole("button", { name: /docs/ }).waitFor();
  await panel
    .locator(".skills-tree")
    .getByRole("button", { name: /policy\.md/ })
    .click();
  await panel.getByRole("button", { name: "预览" }).click();
  await panel.locator(".skills-preview h1", { hasText: "Policy" }).waitFor();

  await panel.getByRole("button", { name: "导入 / AI 生成" }).click();
  await dialog.getByLabel("从链接导入").fill(`http://127.0.0.1:${site.address().port}/refund/SKILL.md`);
  await dialog.getByRole("button", { name: "导入链接" }).click();
  await toast(page, "skill 已导入");
  await panel.locator(".skills-list li", { hasText: "Linked helper" }).waitFor();
  await page.screenshot({ path: `${SHOTS}/skills-zh-light.png`, fullPage: true });
  assert.deepEqual(watch.errors, []);
  await context.close();

  const dark = await consolePage({ locale: "ja", theme: "dark" });
  await dark.page.goto(service.url("/#/admin?p=ai-skills"));
  await dark.page.locator(".skills-list li", { hasText: "Refund helper" }).waitFor();
  await dark.page.screenshot({ path: `${SHOTS}/skills-ja-dark.png`, fullPage: true });
  await dark.context.close();
});

test("phone width: the menu stacks above the panel and nothing runs off the side", async () => {
  const { context, page } = await consolePage({ locale: "ko", width: 390 });
  await page.goto(service.url("/#/admin?p=agent-usage"));
  await page.locator(".usage-panel").waitFor();
  const main = await page.locator(".admin-main").boundingBox();
  assert.ok(main.x < 40, `the panel starts at ${main.x}px`);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
  await page.screenshot({ path: `${SHOTS}/usage-ko-phone.png`, fullPage: true });
  await context.close();
});

test("providers: a second provider put first fails over to the next; translation goes to the one assigned to it", async () => {
  // The sandbox model fails the new provider's first call.
  await sandboxAiControl(service, { model: "sandbox-backup", fail: 1 });

  const { context, page, watch } = await consolePage();
  await page.goto(service.url("/#/admin?p=settings"));
  const settings = page.locator(".settings-panel");
  const card = (title) => settings.locator(".settings-card-head", { hasText: title }).first();
  await card("AI 助手").click();
  const form = settings.locator(".settings-provider-form");
  await form.getByLabel("供应商").selectOption("custom");
  await form.getByLabel("名称").fill("备用模型");
  await form.getByLabel("接口地址").fill("/sandbox/ai/v1");
  await form.getByLabel("Models").fill("sandbox-backup");
  await form.getByLabel("API 密钥").fill("backup-key");
  await form.getByLabel("Priority").fill("9");
  await form.getByRole("button", { name: "保存" }).click();
  await toast(page, "AI 助手配置已保存");

  const rows = settings.locator(".settings-providers li");
  const backup = rows.filter({ hasText: "备用模型" });
  await backup.waitFor();
  assert.match(await rows.last().textContent(), /备用模型/);
  for (let place = 3; place > 1; place--) {
    await backup.getByRole("button", { name: "↑" }).click();
    await waitFor(async () => (await rows.nth(place - 2).textContent()).includes("备用模型"), "the move");
  }
  await page.reload();
  await card("AI 助手").click();
  await waitFor(async () => (await rows.first().textContent()).includes("备用模型"), "the saved order");

  // A buyer's question: the new first provider fails, the next one answers.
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

  await page.goto(service.url("/#/admin?p=agent-usage"));
  const usage = page.locator(".usage-panel");
  const run = usage.locator(".usage-log li", { hasText: "在线客服" }).filter({ hasText: "2 次调用" }).first();
  await run.getByRole("button").first().click();
  const steps = run.locator(".usage-steps > li");
  await waitFor(async () => (await steps.count()) === 2, "both calls of the run");

  // Put last again, the backup still gets translation once it is assigned to it.
  await page.goto(service.url("/#/admin?p=settings"));
  await card("AI 助手").click();
  for (let place = 1; place < 3; place++) {
    await backup.getByRole("button", { name: "↓" }).click();
    await waitFor(async () => (await rows.nth(place).textContent()).includes("备用模型"), "the move back");
  }
  await card("AI 模型分配").click();
  await settings.getByLabel("翻译", { exact: true }).selectOption("备用模型");
  await settings.getByRole("button", { name: "保存分配" }).click();
  await toast(page, "AI 模型分配已保存");
  await page.goto(service.url("/#/admin?p=support-faq"));
  await page.getByRole("button", { name: "新建 FAQ" }).click();
  const editor = page.locator('li.support-faq[data-faq="new"]');
  await editor.getByLabel("问题(中文)").fill("怎么退款?");
  await editor.getByRole("button", { name: "AI 翻译为英文" }).click();
  await toast(page, "已翻译为英文");

  await page.goto(service.url("/#/admin?p=agent-usage"));
  await page.reload();
  const translated = usage.locator(".usage-log-row", { hasText: "提示词翻译" }).first();
  await translated.waitFor();
  assert.match(await translated.textContent(), /sandbox-backup/);
  await page.screenshot({ path: `${SHOTS}/usage-failover-zh-light.png`, fullPage: true });
  assert.deepEqual(watch.errors, []);
  await context.close();
});
