// The desktop client driven over WebDriver: its entry page from the embedded
// bundle, the title bar reaching the host, the access control, and where
// outside links go.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { Client, Driver, removeDir, startHttpsServer, tempDir, waitFor } from "./lib/desktop.js";

let dir, driver, client, server, openedLinks;

// A stand-in for the system's browser: the desktop's default handler for web
// and mail links, recording what it was asked to open.
function installTestBrowser(env) {
  const opened = join(dir, "opened.txt");
  const script = join(dir, "browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(env.XDG_DATA_HOME, "applications"), { recursive: true });
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  const schemes = ["http", "https", "mailto"].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(env.XDG_DATA_HOME, "applications", "morvik-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nMimeType=${schemes.join(";")};\n`,
  );
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `${s}=morvik-test-browser.desktop`).join("\n")}\n`,
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n") : []);
}

before(async () => {
  dir = tempDir("desktop");
  mkdirSync(join(dir, "files"));
  server = await startHttpsServer(dir, join(dir, "files"));
  driver = await Driver.start(dir);
  const env = { XDG_DATA_HOME: join(dir, "data"), XDG_CONFIG_HOME: join(dir, "config") };
  openedLinks = installTestBrowser(env);
  // The webview has no reason to trust the test authority; the session lets
  // it, so that a web page of the test server really answers.
  client = await Client.launch(driver, dir, { env, capabilities: { acceptInsecureCerts: true } });
});

after(async () => {
  await client?.close();
  driver?.stop();
  server?.stop();
  removeDir(dir);
});

test("the entry page comes from the embedded bundle at the application origin", async () => {
  const page = await client.execute(`return {
    href: location.href,
    title: document.title,
    shell: document.documentElement.getAttribute("data-app-shell"),
    platform: document.documentElement.getAttribute("data-platform"),
    nativeApp: document.documentElement.getAttribute("data-native-app"),
    script: document.querySelector('script[type="module"]').getAttribute("src"),
  }`);
  assert.deepEqual(
    { ...page, script: undefined },
    {
      href: "morvik://app/index.html",
      title: "云栈铺",
      shell: "desktop",
      platform: "linux",
      nativeApp: "1",
      script: undefined,
    },
  );
  assert.match(page.script, /^\/assets\/index-[\w-]+\.js$/);
  const served = await client.executeAsync(
    `
    const response = await fetch(args[0]);
    return [response.status, response.headers.get("content-type")];`,
    page.script,
  );
  assert.deepEqual(served.value, [200, "text/javascript"]);
  assert.equal((await client.invoke("plugin:app|version")).value, "1.7.4");
});

test("the title bar's buttons call the host", async () => {
  const calls = ["toggle_maximize", "minimize"];
  await client.click(".window-buttons .window-button:nth-child(2)");
  await client.click(".window-buttons .window-button:nth-child(1)");
  for (const call of calls)
    await waitFor(`plugin:window|${call}`, () =>
      client.trace().includes(`morvik bridge: plugin:window|${call} resolved`),
    );
});

test("the page may not show, hide, move or size the window", async () => {
  for (const operation of ["set_size", "show", "hide", "set_position"]) {
    const outcome = await client.invoke(`plugin:window|${operation}`, {
      value: { Logical: { width: 10, height: 10 } },
    });
    assert.deepEqual(outcome, { error: `plugin:window|${operation} is not allowed` });
  }
  assert.deepEqual(await client.invoke("install_update2", {}), { error: "install_update2 is not allowed" });
  // Queries stay available.
  assert.equal((await client.invoke("plugin:window|is_decorated")).value, false);
});

test("web links leave for the system's browser and the window keeps the application", async () => {
  const page = server.url("/bytes/10");
  const opened = (url) => waitFor(`${url} in the browser`, () => openedLinks().includes(url));
  // New windows, as the supplier's payment link and window.open from a click
  // ask for, are never created.
  await client.execute(
    `
    const link = document.createElement("a");
    Object.assign(link, { id: "link", href: arguments[0], target: "_blank", rel: "noopener noreferrer", textContent: "pay" });
    const button = document.createElement("button");
    Object.assign(button, { id: "button", textContent: "open", onclick: () => window.open(arguments[1], "_blank") });
    for (const [i, element] of [link, button].entries()) {
      element.style.cssText = \`position: fixed; left: 400px; top: \${300 + 60 * i}px; z-index: 2147483647; padding: 1em\`;
      document.body.append(element);
    }`,
    `${page}?link`,
    `${page}?window-open`,
  );
  await client.click("#link");
  await opened(`${page}?link`);
  await client.click("#button");
  await opened(`${page}?window-open`);
  // The window itself leaving for the web (an outside AppLink) goes the same way.
  await client.execute("location.assign(arguments[0])", `${page}?location`);
  await opened(`${page}?location`);
  await client.execute("location.assign('mailto:help@shop.example')");
  await opened("mailto:help@shop.example");

  assert.equal(await client.execute("return location.href"), "morvik://app/index.html");
  assert.equal(await client.execute("return document.querySelector('#root > *') !== null"), true);
  assert.equal((await client.driver.request("GET", `${client.path}/window/handles`)).length, 1);
});

test("ending the session closes the window and the client exits with status 0", async () => {
  await client.close();
  assert.equal(await client.exited(), 0);
  client = null;
});
