import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { Toaster } from "sonner";
import { LocaleProvider } from "../core/i18n";
import { createStorefrontRpc, PayloadTransformer, RpcProvider, type Rpc } from "../core/rpc";
import { answer, inputsOf, startTestServer, type TestServer } from "../core/rpc/test-server";
import { CustomerProvider } from "./customer-provider";

// The account screens' tests talk to a local HTTP service over the real
// sealed RPC channel; each test says how the procedures it needs answer.

const KEY_HEX = "5a".repeat(32);
const transformer = new PayloadTransformer(KEY_HEX);

/** Thrown by a handler: the procedure fails with this message. */
export class ServiceError extends Error {}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- inputs are whatever the screen sent
export type Handler = (input: any) => unknown;

export interface AccountService {
  /** The service origin, for plain endpoints. */
  origin: string;
  rpc: Rpc;
  handlers: Record<string, Handler>;
  /** Procedure calls in arrival order. */
  calls: { path: string; input: unknown }[];
  /** Plain endpoint requests in arrival order. */
  posts: { path: string; body: unknown }[];
  callsTo(path: string): unknown[];
  close(): Promise<void>;
}

export async function startAccountService(handlers: Record<string, Handler> = {}): Promise<AccountService> {
  const calls: AccountService["calls"] = [];
  const posts: AccountService["posts"] = [];
  const service: AccountService = {
    origin: "",
    rpc: undefined as unknown as Rpc,
    handlers,
    calls,
    posts,
    callsTo: (path) => calls.filter((call) => call.path === path).map((call) => call.input),
    close: async () => {},
  };
  const server: TestServer = await startTestServer(async (request) => {
    if (request.rawUrl.startsWith("/api/")) {
      posts.push({ path: request.rawUrl, body: JSON.parse(request.body || "null") });
      return "{}";
    }
    const inputs = inputsOf(request, transformer);
    const results = await Promise.all(
      request.paths.map(async (path, index) => {
        calls.push({ path, input: inputs[index] });
        const handler = service.handlers[path];
        try {
          if (!handler) throw new ServiceError(`no procedure ${path}`);
          return answer.data(transformer, await handler(inputs[index]));
        } catch (error) {
          return answer.error(transformer, { message: (error as Error).message, code: -32600, data: {} });
        }
      }),
    );
    return JSON.stringify(results);
  });
  service.origin = server.url.replace(/\/rpc$/, "");
  service.rpc = createStorefrontRpc({ url: server.url, payloadKey: KEY_HEX });
  service.close = async () => {
    service.rpc.queryClient.clear();
    await server.close();
  };
  return service;
}

function CurrentPath() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

/** The storefront's providers around `ui`, shown at `path`, with the toast area. */
export function renderWithService(service: AccountService, ui: ReactNode, path = "/") {
  return render(
    <RpcProvider rpc={service.rpc}>
      <LocaleProvider>
        <CustomerProvider>
          <MemoryRouter initialEntries={[path]}>
            <Routes>
              <Route path="*" element={ui} />
            </Routes>
            <CurrentPath />
          </MemoryRouter>
          <Toaster />
        </CustomerProvider>
      </LocaleProvider>
    </RpcProvider>,
  );
}
