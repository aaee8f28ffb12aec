// Drives build/bin/morvik itself through WebKitWebDriver (plain W3C WebDriver
// over HTTP). Each launch gets fresh web data, its own temporary directory and
// a bridge trace; a wrapper records the client's pid, stderr and exit status.
import { spawn } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const ROOT = resolve(import.meta.dirname, "../../..");
export const MORVIK_BIN = resolve(ROOT, process.env.MORVIK_BIN ?? "build/bin/morvik");

export function tempDir(name, parent = tmpdir()) {
  return mkdtempSync(join(parent, `morvik-${name}-`));
}

/** Removes a test's folder; the webview's helper processes may still be finishing writes to it. */
export function removeDir(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  } catch (error) {
    console.warn(`could not remove ${dir}: ${error.message}`);
  }
}

/** Polls `probe` until it returns a truthy value; that value, or a failure after `seconds`. */
export async function waitFor(what, probe, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

export class WebDriverError extends Error {}

/** One WebKitWebDriver process. */
export class Driver {
  static async start(logDir) {
    const port = await freePort();
    const log = openSync(join(logDir, "webdriver.log"), "a");
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", log, log] });
    const driver = new Driver(port, child);
    await waitFor(
      "WebKitWebDriver",
      async () => (await driver.request("GET", "/status").catch(() => null))?.ready,
    );
    return driver;
  }

  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${value?.error}: ${value?.message}`);
    return value;
  }

  stop() {
    this.child.kill();
  }
}

/**
 * A running client in a WebDriver session, its files in a new folder of
 * `root`. `env` adds to the client's environment; `capabilities` to the session's.
 */
export class Client {
  static async launch(driver, root, { env = {}, capabilities = {} } = {}) {
    if (!existsSync(MORVIK_BIN)) throw new Error(`${MORVIK_BIN} is missing; build it first`);
    const dir = tempDir("client", root);
    const tmp = join(dir, "tmp");
    mkdirSync(tmp);
    const vars = {
      XDG_DATA_HOME: join(dir, "data"),
      XDG_CACHE_HOME: join(dir, "cache"),
      XDG_CONFIG_HOME: join(dir, "config"),
      TMPDIR: tmp,
      NO_AT_BRIDGE: "1",
      // Nothing keeps writing into the folder after the client is gone.
      MESA_SHADER_CACHE_DISABLE: "true",
      MORVIK_BRIDGE_TRACE: "1",
      ...env,
    };
    const quote = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;
    const wrapper = join(dir, "morvik.sh");
    writeFileSync(
      wrapper,
      [
        "#!/bin/sh",
        ...Object.entries(vars).map(([name, value]) => `export ${name}=${quote(value)}`),
        `${quote(MORVIK_BIN)} "$@" 2>>${quote(join(dir, "stderr"))} &`,
        `echo $! > ${quote(join(dir, "pid"))}`,
        "wait $!",
        `echo $? > ${quote(join(dir, "status"))}`,
        "",
      ].join("\n"),
    );
    chmodSync(wrapper, 0o755);
    const session = await driver.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] },
          ...capabilities,
        },
      },
    });
    const client = new Client(driver, session.sessionId, dir, vars);
    await waitFor("the page to render", () =>
      client.execute("return document.querySelector('#root > *') !== null"),
    );
    return client;
  }

  constructor(driver, sessionId, dir, env) {
    this.driver = driver;
    this.path = `/session/${sessionId}`;
    this.dir = dir;
    this.env = env;
  }

  execute(script, ...args) {
    return this.driver.request("POST", `${this.path}/execute/sync`, { script, args });
  }

  /** Runs `body` as the body of an async function and returns what it resolves with. */
  executeAsync(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`;
    return this.driver.request("POST", `${this.path}/execute/async`, { script, args });
  }

  /** The bridge call's outcome: {value} or {error} (the host's rejection message). */
  invoke(command, args = {}) {
    return this.executeAsync("return await window.__MORVIK__.core.invoke(args[0], args[1]);", command, args);
  }

  async click(css) {
    const element = await this.driver.request("POST", `${this.path}/element`, {
      using: "css selector",
      value: css,
    });
    await this.driver.request("POST", `${this.path}/element/${Object.values(element)[0]}/click`, {});
  }

  /** Ends the session, which closes the window. */
  close() {
    return this.driver.request("DELETE", this.path).catch(() => {});
  }

  trace() {
    return this.read("stderr");
  }

  /** The client's exit status once it has exited, else null. */
  exitStatus() {
    const status = this.read("status").trim();
    return status === "" ? null : Number(status);
  }

  /** Waits for the client to end; its exit status. */
  async exited(seconds = 30) {
    await waitFor("the client to exit", () => this.exitStatus() !== null, seconds);
    return this.exitStatus();
  }

  pid() {
    return Number(this.read("pid"));
  }

  read(name) {
    const path = join(this.dir, name);
    return existsSync(path) ? readFileSync(path, "utf8") : "";
  }
}

/** The local HTTPS server of the shell's tests, with a certificate authority of its own. */
export async function startHttpsServer(dir, files) {
  const certs = join(dir, "authority");
  const server = spawn(
    "python3",
    [join(ROOT, "shell/tests/https_server.py"), "--certs", certs, "--files", files],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const port = await new Promise((ok, fail) => {
    server.stdout.once("data", (line) => ok(Number(String(line).trim())));
    server.once("exit", () => fail(new Error("the HTTPS test server did not start")));
  });
  return {
    url: (path) => `https://127.0.0.1:${port}${path}`,
    caFile: join(certs, "ca.pem"),
    stop: () => server.kill(),
  };
}

/** morvik-sign and the build's throwaway signing key, beside the client. */
export function signingTool() {
  const tool = join(dirname(MORVIK_BIN), "morvik-sign");
  const key = join(dirname(MORVIK_BIN), "morvik-update-dev.key");
  if (!existsSync(tool) || !existsSync(key))
    throw new Error(`${key} is missing: build with MORVIK_UPDATE_DEV_KEY=ON (the default with tests)`);
  return { tool, key };
}
