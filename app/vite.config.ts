import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";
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

// Brotli and gzip forms of every text file of the build, beside it, for the
// service to send by the request's Accept-Encoding. Kept only where smaller.
function precompress(): Plugin {
  let outDir = "";
  return {
    name: "morvik-precompress",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const files = readdirSync(outDir, { recursive: true, encoding: "utf8" });
      for (const file of files.filter((name) => /\.(js|css|html|svg|json|webmanifest|txt|xml)$/.test(name))) {
        const path = join(outDir, file);
        const bytes = readFileSync(path);
        const forms = {
          br: brotliCompressSync(bytes, {
            params: {
              [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
              [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
            },
          }),
          gz: gzipSync(bytes, { level: 9 }),
        };
        for (const [suffix, packed] of Object.entries(forms))
          if (packed.length < bytes.length) writeFileSync(`${path}.${suffix}`, packed);
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), precompress()],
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
