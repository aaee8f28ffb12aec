import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

// The service address and payload key are deployment settings; locally they
// live in var/dev.env (created by scripts/build), and the environment wins.
function readDevEnv(): Record<string, string> {
  try {
    const text = readFileSync(resolve(import.meta.dirname, "../var/dev.env"), "utf8");
    return Object.fromEntries(
      text
        .split("\n")
        .map((line) => line.trim())
        .filter((line) => line && !line.startsWith("#") && line.includes("="))
        .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
    );
  } catch {
    return {};
  }
}

const devEnv = readDevEnv();
// One version for the client, the service and the front end: the VERSION file at the top.
const version = readFileSync(resolve(import.meta.dirname, "../VERSION"), "utf8").trim();
const setting = (name: string, fallback: string) => process.env[name] ?? devEnv[name] ?? fallback;

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    __MORVIK_RPC_URL__: JSON.stringify(setting("MORVIK_RPC_URL", "http://127.0.0.1:8787/rpc")),
    __MORVIK_PAYLOAD_KEY__: JSON.stringify(setting("MORVIK_PAYLOAD_KEY", "")),
    __MORVIK_VERSION__: JSON.stringify(version),
  },
  // The main script holds the whole storefront by design; the console and texts load on demand.
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 1024 },
  test: {
    environment: "jsdom",
    setupFiles: ["./vitest.setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
