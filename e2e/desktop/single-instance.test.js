// One client per profile: a second start brings the running window to the
// front and exits, over the session bus and, without one, through the lock
// in the profile folder.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, test } from "node:test";

import { MORVIK_BIN, removeDir, tempDir, waitFor } from "./lib/desktop.js";

const TITLE = "云栈铺 · 账号交易平台";

let dir;
let processes = [];

before(() => {
  dir = tempDir("single-instance");
});

// Whatever a test started ends with it, passed or failed.
afterEach(async () => {
  for (const child of processes) if (child.exitCode === null) child.kill();
  await Promise.all(processes.map((child) => child.exited));
  processes = [];
});

after(() => removeDir(dir));

function start(command, args, env = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  child.output = "";
  child.stdout.on("data", (data) => (child.output += data));
  child.stderr.on("data", (data) => (child.output += data));
  child.exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  processes.push(child);
  return child;
}

function xdotool(...args) {
  try {
    return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    return ""; // nothing found
  }
}

const windowsNamed = (name) =>
  xdotool("search", "--onlyvisible", "--name", `^${name}$`).split("\n").filter(Boolean);
/** The one visible window of that name, else false. */
function windowNamed(name) {
  const found = windowsNamed(name);
  return found.length === 1 && found[0];
}

/** Top-level windows, the topmost first. */
function stacking() {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((match) => Number(match[1]));
}
const above = (upper, lower) => stacking().indexOf(Number(upper)) < stacking().indexOf(Number(lower));

async function startBus() {
  const daemon = start("dbus-daemon", ["--session", "--nofork", "--print-address=1"]);
  const address = await waitFor("the session bus", () => daemon.output.split("\n")[0].trim());
  return { DBUS_SESSION_BUS_ADDRESS: address };
}

for (const { name, session, locks } of [
  { name: "over the session bus", session: startBus, locks: false },
  {
    name: "without a session bus, through the profile's lock",
    session: async () => ({ DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent" }),
    locks: true,
  },
]) {
  test(`a second start brings the first window forward and exits, ${name}`, async () => {
    const profile = tempDir("profile", dir);
    const env = {
      ...(await session()),
      XDG_DATA_HOME: join(profile, "data"),
      XDG_CACHE_HOME: join(profile, "cache"),
      XDG_CONFIG_HOME: join(profile, "config"),
      NO_AT_BRIDGE: "1",
      MESA_SHADER_CACHE_DISABLE: "true",
    };
    const first = start(MORVIK_BIN, [], env);
    const window = await waitFor("the first window", () => windowNamed(TITLE));

    // Another window on top of it, with the focus.
    start("xmessage", ["-geometry", "+700+400", "another program"]);
    const otherWindow = await waitFor("the other window", () => windowNamed("xmessage"));
    xdotool("windowraise", otherWindow);
    xdotool("windowfocus", "--sync", otherWindow);
    assert.equal(xdotool("getwindowfocus"), otherWindow);
    assert.ok(above(otherWindow, window));

    const second = start(MORVIK_BIN, [], env);
    await waitFor("the second start to exit", () => second.exitCode !== null);
    assert.equal(second.exitCode, 0, second.output);
    await waitFor("the first window to have the focus", () => xdotool("getwindowfocus") === window);
    assert.ok(above(window, otherWindow), "the first window is raised");
    assert.deepEqual(windowsNamed(TITLE), [window]);
    assert.equal(first.exitCode, null, "the first client still runs");
    assert.equal(existsSync(join(env.XDG_DATA_HOME, "org.morvik.desktop", "instance.lock")), locks);
  });
}
