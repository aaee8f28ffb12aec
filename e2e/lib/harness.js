// Starts the real reference service and the machine's Chromium for end-to-end tests.
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

export const ROOT = resolve(import.meta.dirname, "../..");

function freePort() {
  return new Promise((ok, fail) => {
    const probe = createServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => ok(port));
    });
  });
}

// The front end has the service address and payload key compiled in, so each
// test process builds its own copy for a service on a free port.
// Vite refuses a second build of the project while one runs, and test files
// run side by side: the builds take turns on a lock.
function buildFrontEnd(outDir, env) {
  const result = spawnSync(
    "flock",
    [
      join(ROOT, "build", "e2e-vite.lock"),
      "npx",
      "vite",
      "build",
      "--logLevel",
      "error",
      "--outDir",
      outDir,
      "--emptyOutDir",
    ],
    {
      cwd: join(ROOT, "app"),
      env,
      encoding: "utf8",
    },
  );
  if (result.status !== 0) throw new Error(`front-end build failed:\n${result.stdout}${result.stderr}`);
}

export async function startService({ extraArgs = [] } = {}) {
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const dir = mkdtempSync(join(tmpdir(), "morvik-e2e-"));
  const env = {
    ...process.env,
    MORVIK_RPC_URL: `${origin}/rpc`,
    MORVIK_PAYLOAD_KEY: randomBytes(32).toString("hex"),
  };
  buildFrontEnd(join(dir, "dist"), env);
  const args = [
    "--sandbox",
    "--listen",
    `127.0.0.1:${port}`,
    "--db",
    join(dir, "shop.db"),
    "--static",
    join(dir, "dist"),
    ...extraArgs,
  ];
  let log = "";
  let child;
  // Starts the process and waits until it listens.
  const spawnChild = async () => {
    child = spawn(resolve(ROOT, process.env.MORVIK_SERVER_BIN ?? "build/bin/morvik-server"), args, {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    const started = log.length;
    const collect = (chunk) => (log += chunk);
    child.stdout.on("data", collect);
    child.stderr.on("data", collect);
    await new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`service did not start:\n${log}`)), 15000);
      const check = () => {
        if (log.slice(started).includes("listening on")) {
          clearTimeout(timer);
          ok();
        }
      };
      child.stdout.on("data", check);
      child.stderr.on("data", check);
      child.once("exit", (code) => fail(new Error(`service exited with ${code}:\n${log}`)));
      child.once("error", (error) => fail(error));
    });
  };
  const halt = async () => {
    child.kill("SIGTERM");
    await new Promise((ok) => (child.exitCode !== null ? ok() : child.once("exit", ok)));
  };
  await spawnChild();
  return {
    origin,
    payloadKey: env.MORVIK_PAYLOAD_KEY,
    dbPath: join(dir, "shop.db"),
    url: (path = "/") => origin + path,
    log: () => log,
    async stop() {
      await halt();
      rmSync(dir, { recursive: true, force: true });
    },
    // Stops the process and starts it again on the same database and address.
    async restart() {
      await halt();
      await spawnChild();
    },
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Fails the test on any uncaught page error, with the page's console for context.
export function watchPage(page) {
  const errors = [];
  const consoleLines = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  return {
    errors,
    console: consoleLines,
  };
}
