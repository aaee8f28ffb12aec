import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { DesktopShellEvent, DesktopShellScript } from "../shell-globals";

// Shared by the update tests: a real HTTP service answering the version
// manifest, user agents, and stand-ins for the two app shells' globals.

export const WINDOWS_APP_UA =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) MorvikApp/1.0 (desktop)";
export const WINDOWS_BROWSER_UA =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
/** What the desktop client on Linux sends. */
export const LINUX_APP_UA =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 MorvikApp/1.0 (desktop)";
export const ANDROID_APP_UA = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 MorvikApp/1.0";

export function setUserAgent(userAgent: string): void {
  Object.defineProperty(window.navigator, "userAgent", { value: userAgent, configurable: true });
}

export type Responder = (request: IncomingMessage, response: ServerResponse) => void;

export const json =
  (body: unknown, status = 200): Responder =>
  (_request, response) => {
    response.writeHead(status, { "Content-Type": "application/json" });
    response.end(typeof body === "string" ? body : JSON.stringify(body));
  };

/** A local HTTP service; `respond` decides the next answers, `paths` records what was asked. */
export async function startVersionService() {
  const service = {
    origin: "",
    paths: [] as string[],
    respond: json({}) as Responder,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
  const server = createServer((request, response) => {
    service.paths.push(request.url ?? "");
    service.respond(request, response);
  });
  await new Promise<void>((ready) => server.listen(0, "127.0.0.1", ready));
  service.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return service;
}

type ProgressHandler = (event: DesktopShellEvent<unknown>) => void;

export interface FakeDesktopShell {
  /** Commands the page invoked, in order. */
  calls: { cmd: string; args?: Record<string, unknown> }[];
  listenCalls: number;
  /** Sends a host event to the page's listeners. */
  emit(event: string, payload: unknown): void;
}

/**
 * Puts a desktop shell's script object on the window. `onInvoke` answers
 * commands; `version` is what the app reports (undefined: no version operation).
 */
export function installDesktopShell(options: {
  version?: string;
  onInvoke?: (
    cmd: string,
    args: Record<string, unknown> | undefined,
    shell: FakeDesktopShell,
  ) => Promise<unknown>;
  listen?: () => Promise<void>;
}): FakeDesktopShell {
  const handlers = new Map<string, ProgressHandler[]>();
  const shell: FakeDesktopShell = {
    calls: [],
    listenCalls: 0,
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler({ event, payload });
    },
  };
  const script: DesktopShellScript = {
    core: {
      invoke: (async (cmd: string, args?: Record<string, unknown>) => {
        shell.calls.push({ cmd, args });
        return options.onInvoke ? options.onInvoke(cmd, args, shell) : null;
      }) as NonNullable<DesktopShellScript["core"]>["invoke"],
    },
    event: {
      listen: (async (event: string, handler: ProgressHandler) => {
        shell.listenCalls++;
        await options.listen?.();
        handlers.set(event, [...(handlers.get(event) ?? []), handler]);
        return () => {};
      }) as NonNullable<DesktopShellScript["event"]>["listen"],
    },
  };
  if (options.version !== undefined) {
    const version = options.version;
    script.app = { getVersion: async () => version };
  }
  window.__MORVIK__ = script;
  return shell;
}

export function removeShells(): void {
  delete window.__MORVIK__;
  delete window.__MORVIK_INTERNALS__;
  delete window.MorvikMobile;
}

/** A promise with its settle functions, for holding a shell call open. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}
