// Cold start of the desktop client beside headless Chromium, in one run:
// from process start to the first page request and to the first contentful
// paint, each round with a fresh profile. Run through shell/bench/cold-start.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [desktopBin, pageUrl, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 5);

function desktopRound() {
  const profile = mkdtempSync(join(tmpdir(), "morvik-cold-"));
  const started = Date.now();
  const child = spawn(desktopBin, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(profile, "data"),
      XDG_CACHE_HOME: join(profile, "cache"),
      NO_AT_BRIDGE: "1",
      MORVIK_STARTUP_TRACE: "1",
    },
    stdio: ["ignore", "ignore", "pipe"],
    // Its own process group, so that its web processes end with it.
    detached: true,
  });
  const marks = {};
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => finish(new Error("the desktop client did not paint within 60 s")), 60_000);
    let finished = false;
    function finish(error) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      process.kill(-child.pid, "SIGTERM");
      child.once("exit", () => {
        // The web process may still be writing its shader cache as the client exits.
        rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
        if (error) reject(error);
        else resolve({ request: marks["first-request"] - started, paint: marks["first-paint"] - started });
      });
    }
    let text = "";
    child.stderr.on("data", (chunk) => {
      text += chunk;
      for (const [, mark, value] of text.matchAll(/morvik startup: (\S+) (\S+)/g)) marks[mark] = Number(value);
      if ("first-paint" in marks) finish(Number.isFinite(marks["first-paint"]) ? null : new Error(text));
    });
    child.once("error", finish);
  });
}

async function chromiumRound() {
  const started = Date.now();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  try {
    const page = await browser.newPage();
    let request;
    page.once("request", () => (request = Date.now()));
    await page.goto(pageUrl);
    const paint = await page.evaluate(async () => {
      const entry = () => performance.getEntriesByName("first-contentful-paint")[0];
      if (!entry())
        await new Promise((resolve) =>
          new PerformanceObserver((_, observer) => {
            if (entry()) observer.disconnect(), resolve();
          }).observe({ type: "paint", buffered: true }),
        );
      return performance.timeOrigin + entry().startTime;
    });
    return { request: request - started, paint: Math.round(paint) - started };
  } finally {
    await browser.close();
  }
}

const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { "desktop client": [], "headless Chromium": [] };
// Alternate so that a busy moment of the machine weighs on both alike.
for (let round = 0; round < rounds; round++) {
  results["desktop client"].push(await desktopRound());
  results["headless Chromium"].push(await chromiumRound());
}

console.log(`cold start, median of ${rounds} rounds (ms from process start)`);
console.log(`${"program".padEnd(20)}${"first request".padStart(15)}${"first paint".padStart(13)}`);
for (const [name, runs] of Object.entries(results)) {
  const request = median(runs.map((r) => r.request));
  const paint = median(runs.map((r) => r.paint));
  console.log(`${name.padEnd(20)}${String(request).padStart(15)}${String(paint).padStart(13)}`);
}
