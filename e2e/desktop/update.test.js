// install_update in the real client: a signed installer from a local HTTPS
// server (trusted through MORVIK_EXTRA_CA_FILE), progress events on the page,
// the installer started with /S, the client exiting and starting again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  Client,
  Driver,
  MORVIK_BIN,
  removeDir,
  signingTool,
  startHttpsServer,
  tempDir,
  waitFor,
} from "./lib/desktop.js";

let dir, files, driver, server;
const launched = [];

// A tiny "installer": records its arguments and its parent, the process that
// waits for it and then becomes the client again. Padded past 1 MiB so the
// download reports progress on the way.
function writeInstaller(name) {
  const marker = join(dir, `${name}.ran`);
  const script = `#!/bin/sh\nprintf '%s\\n' "$*" > '${marker}.args'\necho "$PPID" > '${marker}.parent'\nexit 0\n`;
  const padding = `# ${"-".repeat(1021)}\n`.repeat(1100);
  writeFileSync(join(files, name), script + padding);
  return marker;
}

function sign(name, signedName = name) {
  const { tool, key } = signingTool();
  writeFileSync(join(files, `${name}.sig`), execFileSync(tool, ["sign", key, join(files, signedName)]));
}

async function launch() {
  const client = await Client.launch(driver, dir, { env: { MORVIK_EXTRA_CA_FILE: server.caFile } });
  launched.push(client);
  await client.executeAsync(`
    window.__progress = [];
    await window.__MORVIK__.event.listen("update-progress", (event) => window.__progress.push(JSON.stringify(event.payload)));`);
  return client;
}

const progress = (client) => client.execute("return window.__progress");
const installerIn = (client) => join(client.env.TMPDIR, "morvik-update-setup.exe");

before(async () => {
  dir = tempDir("update");
  files = join(dir, "files");
  mkdirSync(files);
  server = await startHttpsServer(dir, files);
  driver = await Driver.start(dir);
});

after(async () => {
  for (const client of launched) await client.close();
  driver?.stop();
  server?.stop();
  removeDir(dir);
});

test("a failed update says why, runs nothing and leaves the client running", async () => {
  const marker = writeInstaller("tampered.exe");
  writeFileSync(join(files, "other.exe"), "something else\n");
  sign("tampered.exe", "other.exe");
  const client = await launch();

  const refusals = [
    [server.url("/files/tampered.exe").replace("https:", "http:"), "非法下载地址"],
    [server.url("/files/tampered.exe").replace("https:", "HTTPS:"), "非法下载地址"],
    [server.url("/status/404"), "下载失败: HTTP 404 Not Found"],
  ];
  for (const [url, message] of refusals)
    assert.deepEqual(await client.invoke("install_update", { url }), { error: message });
  assert.deepEqual(await progress(client), [], "refused before any download");

  const unreachable = await client.invoke("install_update", { url: "https://127.0.0.1:1/setup.exe" });
  assert.match(unreachable.error, /^下载请求失败: ./);

  // Downloaded in full, then refused for its signature and removed.
  assert.deepEqual(await client.invoke("install_update", { url: server.url("/files/tampered.exe") }), {
    error: "安装包校验失败: 签名与安装包不符",
  });
  const events = (await progress(client)).map((text) => JSON.parse(text));
  assert.deepEqual(events.at(-1), { downloaded: events[0].total, total: events[0].total });
  assert.equal(existsSync(installerIn(client)), false);
  assert.equal(existsSync(`${marker}.args`), false, "the installer never ran");

  assert.match((await client.invoke("install_update", {})).error, /^invalid args `url`/);
  assert.equal(client.exitStatus(), null, "still running");
  await client.close();
  assert.equal(await client.exited(), 0);
});

test("a signed installer is downloaded with progress, started with /S, and the client restarts", async () => {
  const marker = writeInstaller("setup.exe");
  sign("setup.exe");
  const size = readFileSync(join(files, "setup.exe")).length;
  const client = await launch();

  // The server holds the second half back until the gate opens.
  // Not awaited: the client may be gone before the call answers.
  await client.execute(
    "window.__MORVIK__.core.invoke('install_update', { url: arguments[0] }).catch(() => {})",
    server.url("/gated/setup.exe"),
  );
  const early = await waitFor("progress", async () => {
    const events = await progress(client);
    return events.length >= 2 && events;
  });
  assert.equal(early[0], `{"downloaded":0,"total":${size}}`, "first event, members in order");
  for (const text of early.slice(1)) {
    const { downloaded, total } = JSON.parse(text);
    assert.equal(total, size);
    assert.ok(downloaded > 262_143 && downloaded < size, text);
  }
  assert.equal(existsSync(`${marker}.args`), false, "nothing runs before the download completes");

  await new Promise((ok, fail) =>
    request(server.url("/open-gate"), { ca: readFileSync(server.caFile) }, (response) =>
      response.resume().on("end", ok),
    )
      .on("error", fail)
      .end(),
  );

  assert.equal(await client.exited(), 0, "the client exits once the installer started");
  await waitFor("the installer to run", () => existsSync(`${marker}.parent`));
  assert.equal(readFileSync(`${marker}.args`, "utf8"), "/S\n");
  assert.equal(readFileSync(installerIn(client)).length, size);

  // The process that waited for the installer is now the client again.
  const restarted = Number(readFileSync(`${marker}.parent`, "utf8"));
  try {
    await waitFor("the restarted client", () => {
      try {
        return readlinkSync(`/proc/${restarted}/exe`) === realpathSync(MORVIK_BIN);
      } catch {
        return false;
      }
    });
    assert.doesNotMatch(readFileSync(`/proc/${restarted}/cmdline`, "utf8"), /--automation/);
  } finally {
    try {
      process.kill(restarted);
    } catch {}
  }
});
