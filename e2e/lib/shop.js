// Helpers the browser journeys share: user agents of the apps, a stand-in for
// the desktop host's bridge, and reading the sandbox service's answers.
import assert from "node:assert/strict";
import { createCipheriv, createDecipheriv, createHash, randomBytes } from "node:crypto";

export const DESKTOP_UA =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 MorvikApp/1.0 (desktop)";
export const MOBILE_UA =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile Safari/537.36 MorvikApp/1.0 morvikapp://";

// Runs in the page (addInitScript): the desktop host's bridge objects, recording
// every operation the page invokes in window.__bridgeCalls.
export function simulateDesktopShell() {
  window.__bridgeCalls = [];
  const invoke = (cmd) => {
    window.__bridgeCalls.push(cmd);
    if (cmd === "plugin:app|version") return Promise.resolve("1.7.4");
    if (cmd === "plugin:window|is_maximized") return Promise.resolve(false);
    return Promise.resolve(null);
  };
  window.__MORVIK_INTERNALS__ = { invoke };
  window.__MORVIK__ = {
    core: { invoke },
    event: { listen: () => Promise.resolve(() => {}), emit: () => Promise.resolve() },
    app: { getVersion: () => invoke("plugin:app|version") },
    window: {
      minimize: () => invoke("plugin:window|minimize"),
      toggleMaximize: () => invoke("plugin:window|toggle_maximize"),
      close: () => invoke("plugin:window|close"),
      startDragging: () => invoke("plugin:window|start_dragging"),
      isMaximized: () => invoke("plugin:window|is_maximized"),
    },
  };
}

// Runs in the page: the daily purchase notice is a modal; mark it as seen today.
export function skipDailyNotice() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  localStorage.setItem(
    "morvik_announcement_last_shown",
    `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`,
  );
}

// The value inside a sealed RPC payload (layout: SHA-256, GCM output with a
// 16-byte prefix and suffix around the text, tag, 24-byte IV).
export function unseal(keyHex, hex) {
  const bytes = Buffer.from(hex, "hex");
  const iv = bytes.subarray(bytes.length - 24);
  const tag = bytes.subarray(bytes.length - 40, bytes.length - 24);
  const decipher = createDecipheriv("aes-256-gcm", Buffer.from(keyHex, "hex"), iv);
  decipher.setAuthTag(tag);
  const plain = Buffer.concat([decipher.update(bytes.subarray(32, bytes.length - 40)), decipher.final()]);
  return JSON.parse(plain.subarray(16, plain.length - 16).toString("utf8")).json;
}

// A value sealed as the front end seals it: SHA-256(text) | AES-256-GCM(16
// random bytes | text | 16 random bytes) | tag | 24-byte IV.
export function seal(keyHex, value) {
  const text = Buffer.from(JSON.stringify({ json: value }));
  const iv = randomBytes(24);
  const cipher = createCipheriv("aes-256-gcm", Buffer.from(keyHex, "hex"), iv);
  const sealed = Buffer.concat([
    cipher.update(Buffer.concat([randomBytes(16), text, randomBytes(16)])),
    cipher.final(),
  ]);
  return Buffer.concat([
    createHash("sha256").update(text).digest(),
    sealed,
    cipher.getAuthTag(),
    iv,
  ]).toString("hex");
}

// Calls a public mutation of the service as the storefront does; its result.
export async function rpcMutation(service, path, input) {
  const response = await fetch(service.url(`/rpc/${path}?batch=1`), {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ 0: seal(service.payloadKey, input) }),
  });
  const [answer] = await response.json();
  if (answer.error) throw new Error(`${path}: ${JSON.stringify(unseal(service.payloadKey, answer.error))}`);
  return unseal(service.payloadKey, answer.result.data);
}

// The result of the mutation `procedure` in the next response that carries it.
export async function rpcResult(page, service, procedure) {
  const response = await page.waitForResponse(
    (r) =>
      r.request().method() === "POST" &&
      new URL(r.url()).pathname.split("/").pop().split(",").includes(procedure),
  );
  const calls = new URL(response.url()).pathname.split("/").pop().split(",");
  const body = await response.json();
  const answer = Array.isArray(body) ? body[calls.indexOf(procedure)] : body;
  assert.ok(
    answer.result,
    `${procedure} failed: ${answer.error ? JSON.stringify(unseal(service.payloadKey, answer.error)) : ""}`,
  );
  return unseal(service.payloadKey, answer.result.data);
}

export async function sandboxPay(service, orderId) {
  const response = await fetch(service.url("/api/sandbox/pay"), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ orderId }),
  });
  assert.equal(response.status, 200, await response.text());
}

// Steers the sandbox AI model: delays, failures of one model.
export async function sandboxAiControl(service, body) {
  const response = await fetch(service.url("/sandbox/ai/control"), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, await response.text());
}

export async function mailsTo(service, address) {
  return (await fetch(service.url(`/api/sandbox/mail?to=${encodeURIComponent(address)}`))).json();
}

export async function waitFor(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

// Signs `email` into the console with a code from the sandbox mailbox; the admin token.
export async function signInStaffByCode(service, email, page) {
  await page.goto(service.url("/#/admin"));
  await page.getByRole("tab", { name: "邮箱验证码" }).click();
  await page.getByLabel("管理员邮箱").fill(email);
  await page.getByRole("button", { name: "获取验证码" }).click();
  const mails = await waitFor(async () => {
    const list = await mailsTo(service, email);
    return list.length > 0 && list;
  }, "the staff code");
  await page.getByLabel("验证码", { exact: true }).fill(mails[0].text.match(/\b(\d{6})\b/)[1]);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("button", { name: "登出" }).waitFor();
  return page.evaluate(() => localStorage.getItem("morvik:admin:token"));
}
