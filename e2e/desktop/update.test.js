// install_update in the real client: a signed installer from a local HTTPS
// server (trusted through MORVIK_EXTRA_CA_FILE), progress events on the page,
// the Debian package handed to pkexec and apt-get, the client exiting and
// starting again. pkexec is a stand-in on PATH that records its arguments and
// answers as told: polkit's password dialog cannot be driven here, and the
// package suite installs a real package.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  writeFileSync,
} from "node:fs";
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

const NO_PKEXEC = "无法自动安装: 系统缺少 pkexec (polkit),请在下载页下载安装包后手动安装";

let dir, files, driver, server;
const launched = [];

// The "package": a Debian package's first bytes, padded past 1 MiB so the
// download reports progress on the way.
function writeInstaller(name, head = "!<arch>\ndebian-binary   ") {
  writeFileSync(join(files, name), head + `# ${"-".repeat(1021)}\n`.repeat(1100));
}

// A stand-in pkexec in a folder of its own, for PATH: records its arguments
// (one a line) and the size of the package it was handed, prints what
// answer() set to stderr and exits with its status.
function pkexecStandIn(name) {
  const bin = join(dir, name);
  mkdirSync(bin);
  const at = (file) => join(bin, file);
  writeFileSync(
    at("pkexec"),
    [
      "#!/bin/sh",
      `printf '%s\\n' "$@" > '${at("args")}'`,
      `wc -c < "$4" > '${at("size")}'`,
      `cat '${at("errors")}' >&2`,
      `exit "$(cat '${at("status")}')"`,
      "",
    ].join("\n"),
  );
  chmodSync(at("pkexec"), 0o755);
  const standIn = {
    path: `${bin}:${process.env.PATH}`,
    answer(status, errors = "") {
      writeFileSync(at("status"), String(status));
      writeFileSync(at("errors"), errors);
    },
    args: () => (existsSync(at("args")) ? readFileSync(at("args"), "utf8").trimEnd().split("\n") : null),
    size: () => Number(readFileSync(at("size"), "utf8")),
  };
  standIn.answer(0);
  return standIn;
}

// The clients started from `binary` with this temporary directory.
function clientsIn(tmpdir) {
  const binary = realpathSync(MORVIK_BIN);
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return (
          readlinkSync(`/proc/${pid}/exe`) === binary &&
          readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`TMPDIR=${tmpdir}`)
        );
      } catch {
        return false;
      }
    })
    .map(Number);
}

function sign(name, signedName = name) {
  const { tool, key } = signingTool();
  writeFileSync(join(files, `${name}.sig`), execFileSync(tool, ["sign", key, join(files, signedName)]));
}

async function launch(path) {
  const client = await Client.launch(driver, dir, {
    env: { MORVIK_EXTRA_CA_FILE: server.caFile, PATH: path },
  });
  launched.push(client);
  await client.executeAsync(`
    window.__progress = [];
    await window.__MORVIK__.event.listen("update-progress", (event) => window.__progress.push(JSON.stringify(event.payload)));`);
  return client;
}

const progress = (client) => client.execute("return window.__progress");
const installerIn = (client) => join(client.env.TMPDIR, "morvik-update.deb");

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

const apt = (client) => ["/usr/bin/apt-get", "install", "-y", installerIn(client)];

test("a failed update says why, installs nothing and leaves the client running", async () => {
  writeInstaller("tampered.deb");
  writeFileSync(join(files, "other.deb"), "something else\n");
  sign("tampered.deb", "other.deb");
  const pkexec = pkexecStandIn("refusals");
  const client = await launch(pkexec.path);

  const refusals = [
    [server.url("/files/tampered.deb").replace("https:", "http:"), "非法下载地址"],
    [server.url("/files/tampered.deb").replace("https:", "HTTPS:"), "非法下载地址"],
    [server.url("/status/404"), "下载失败: HTTP 404 Not Found"],
  ];
  for (const [url, message] of refusals)
    assert.deepEqual(await client.invoke("install_update", { url }), { error: message });
  assert.deepEqual(await progress(client), [], "refused before any download");

  const unreachable = await client.invoke("install_update", { url: "https://127.0.0.1:1/setup.deb" });
  assert.match(unreachable.error, /^下载请求失败: ./);

  // Downloaded in full, then refused for its signature and removed.
  assert.deepEqual(await client.invoke("install_update", { url: server.url("/files/tampered.deb") }), {
    error: "安装包校验失败: 签名与安装包不符",
  });
  const events = (await progress(client)).map((text) => JSON.parse(text));
  assert.deepEqual(events.at(-1), { downloaded: events[0].total, total: events[0].total });
  assert.equal(existsSync(installerIn(client)), false);
  assert.equal(pkexec.args(), null, "nothing was installed");

  assert.match((await client.invoke("install_update", {})).error, /^invalid args `url`/);
  assert.equal(client.exitStatus(), null, "still running");
  await client.close();
  assert.equal(await client.exited(), 0);
});

test("without pkexec it says so, downloads nothing and opens the download page", async () => {
  writeInstaller("unwanted.deb");
  sign("unwanted.deb");
  const bare = join(dir, "no-pkexec");
  mkdirSync(bare);
  const client = await launch(bare);

  assert.deepEqual(await client.invoke("install_update", { url: server.url("/files/unwanted.deb") }), {
    error: NO_PKEXEC,
  });
  await waitFor(
    "the download page",
    async () => (await client.execute("return location.hash")) === "#/download",
  );
  assert.deepEqual(await progress(client), [], "nothing downloaded");
  assert.equal(client.exitStatus(), null, "still running");
  await client.close();
});

test("a dismissed password dialog or a failing apt-get says why and the client keeps running", async () => {
  writeInstaller("refused.deb");
  sign("refused.deb");
  const size = readFileSync(join(files, "refused.deb")).length;
  const pkexec = pkexecStandIn("dismissed");
  const client = await launch(pkexec.path);

  const answers = [
    [126, "", "安装已取消: 未获得管理员授权"],
    [127, "", "安装已取消: 未获得管理员授权"],
    [
      100,
      "Reading package lists...\nE: Could not get lock /var/lib/dpkg/lock-frontend\n",
      "安装失败: E: Could not get lock /var/lib/dpkg/lock-frontend",
    ],
    [1, "", "安装失败: apt-get exit status 1"],
  ];
  // Another platform's installer never reaches apt-get.
  writeInstaller("setup.exe", "MZ");
  sign("setup.exe");
  assert.deepEqual(await client.invoke("install_update", { url: server.url("/files/setup.exe") }), {
    error: "安装失败: 下载的安装包不是 Debian 软件包 (.deb)",
  });
  assert.equal(pkexec.args(), null);

  for (const [status, errors, message] of answers) {
    pkexec.answer(status, errors);
    assert.deepEqual(await client.invoke("install_update", { url: server.url("/files/refused.deb") }), {
      error: message,
    });
    assert.deepEqual(pkexec.args(), apt(client), "apt-get installs the downloaded package");
    assert.equal(pkexec.size(), size, "the whole verified package");
  }
  assert.equal(client.exitStatus(), null, "still running");
  await client.close();
});

test("a signed package is downloaded with progress, installed through pkexec, and the client restarts", async () => {
  writeInstaller("morvik.deb");
  sign("morvik.deb");
  const size = readFileSync(join(files, "morvik.deb")).length;
  const pkexec = pkexecStandIn("installs");
  const client = await launch(pkexec.path);

  // The server holds the second half back until the gate opens.
  // Not awaited: the client may be gone before the call answers.
  await client.execute(
    "window.__MORVIK__.core.invoke('install_update', { url: arguments[0] }).catch(() => {})",
    server.url("/gated/morvik.deb"),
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
  assert.equal(pkexec.args(), null, "nothing is installed before the download completes");

  await new Promise((ok, fail) =>
    request(server.url("/open-gate"), { ca: readFileSync(server.caFile) }, (response) =>
      response.resume().on("end", ok),
    )
      .on("error", fail)
      .end(),
  );

  const old = client.pid();
  assert.equal(await client.exited(), 0, "the client exits once the package is installed");
  assert.deepEqual(pkexec.args(), apt(client));
  assert.equal(pkexec.size(), size);

  // A new client from the same binary, started once the old one was gone.
  const restarted = await waitFor("the restarted client", () =>
    clientsIn(client.env.TMPDIR).find((pid) => pid !== old),
  );
  try {
    assert.doesNotMatch(readFileSync(`/proc/${restarted}/cmdline`, "utf8"), /--automation/);
  } finally {
    try {
      process.kill(restarted);
    } catch {}
  }
});
