import { render } from "@testing-library/react";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { Toaster } from "sonner";
import { CustomerProvider } from "../account/customer-provider";
import { LocaleProvider } from "../core/i18n";
import { createStorefrontRpc, PayloadTransformer, RpcProvider, type Rpc } from "../core/rpc";

// The order screens' tests talk to a local HTTP service: procedures over the
// real sealed RPC channel, plain endpoints as JSON with the status a test
// chooses. Each test says how the calls it needs are answered.

const KEY_HEX = "3c".repeat(32);
const transformer = new PayloadTransformer(KEY_HEX);

/** Thrown by a procedure handler: the procedure fails with this message. */
export class ServiceError extends Error {}

/** A plain endpoint's answer; a string body is sent as it is (for answers that are no JSON). */
export interface PlainAnswer {
  status?: number;
  body?: unknown;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- inputs are whatever the screen sent
export type Handler = (input: any) => unknown;
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- bodies are whatever the screen sent
export type EndpointHandler = (body: any) => PlainAnswer | Promise<PlainAnswer>;

export interface OrderService {
  origin: string;
  rpc: Rpc;
  procedures: Record<string, Handler>;
  endpoints: Record<string, EndpointHandler>;
  /** Every call in arrival order: procedure paths and endpoint paths with what they were sent. */
  calls: { path: string; input: unknown }[];
  callsTo(path: string): unknown[];
  close(): Promise<void>;
}

function readBody(request: import("node:http").IncomingMessage): Promise<string> {
  return new Promise((resolve) => {
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk: string) => (body += chunk));
    request.on("end", () => resolve(body));
  });
}

export async function startOrderService(): Promise<OrderService> {
  const service: OrderService = {
    origin: "",
    rpc: undefined as unknown as Rpc,
    procedures: {},
    endpoints: {},
    calls: [],
    callsTo: (path) => service.calls.filter((call) => call.path === path).map((call) => call.input),
    close: async () => {},
  };

  const server = createServer(async (request, response) => {
    const body = await readBody(request);
    const url = new URL(request.url ?? "/", "http://localhost");
    if (url.pathname.startsWith("/api/")) {
      const parsed = JSON.parse(body || "null");
      service.calls.push({ path: url.pathname, input: parsed });
      const handler = service.endpoints[url.pathname];
      const reply = handler ? await handler(parsed) : { status: 404, body: { error: "not found" } };
      if (response.destroyed) return;
      response.writeHead(reply.status ?? 200, { "content-type": "application/json" });
      response.end(typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body ?? {}));
      return;
    }
    const paths = decodeURIComponent(url.pathname.replace(/^\/rpc\//, "")).split(",");
    const sealed = JSON.parse(
      request.method === "GET" ? (url.searchParams.get("input") ?? "{}") : body,
    ) as Record<string, string>;
    const results = await Promise.all(
      paths.map(async (path, index) => {
        const input =
          sealed[String(index)] === undefined ? undefined : transformer.deserialize(sealed[String(index)]!);
        service.calls.push({ path, input });
        try {
          const handler = service.procedures[path];
          if (!handler) throw new ServiceError(`no procedure ${path}`);
          return { result: { data: transformer.serialize(await handler(input)) } };
        } catch (error) {
          return {
            error: transformer.serialize({ message: (error as Error).message, code: -32600, data: {} }),
          };
        }
      }),
    );
    if (response.destroyed) return;
    response.writeHead(200, { "content-type": "application/json" });
    response.end(JSON.stringify(results));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  service.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  service.rpc = createStorefrontRpc({ url: `${service.origin}/rpc`, payloadKey: KEY_HEX });
  service.close = async () => {
    service.rpc.queryClient.clear();
    server.closeAllConnections();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  };
  return service;
}

function CurrentLocation() {
  const location = useLocation();
  return <output data-testid="location">{location.pathname + location.search}</output>;
}

/** The storefront's providers around `ui`, shown at `path`, with the toast area and the current location. */
export function Providers({
  service,
  path = "/",
  children,
}: {
  service: OrderService;
  path?: string;
  children: ReactNode;
}) {
  return (
    <RpcProvider rpc={service.rpc}>
      <LocaleProvider>
        <CustomerProvider>
          <MemoryRouter initialEntries={[path]}>
            <Routes>
              <Route path="*" element={children} />
            </Routes>
            <CurrentLocation />
          </MemoryRouter>
          <Toaster />
        </CustomerProvider>
      </LocaleProvider>
    </RpcProvider>
  );
}

export function renderWithService(service: OrderService, ui: ReactNode, path = "/") {
  return render(
    <Providers service={service} path={path}>
      {ui}
    </Providers>,
  );
}

/** A promise with its settle functions, for holding an answer back. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}
