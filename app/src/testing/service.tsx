// A stand-in of the shop service for the screens' tests. Procedures run over
// the real sealed RPC channel: the client's own BatchLink and
// PayloadTransformer against a local HTTP endpoint that opens and seals with
// the same pieces. Plain endpoints are answered in the page, through a stubbed
// fetch, with the JSON and status a test chooses. Each test says how the calls
// it needs are answered; everything else fails as the service would.
import { render } from "@testing-library/react";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { Toaster } from "sonner";
import { CustomerProvider } from "../account";
import { LocaleProvider } from "../core/i18n";
import {
  createStorefrontRpc,
  PayloadTransformer,
  RpcProvider,
  type RpcSettings,
  type StorefrontRpc,
} from "../core/rpc";
import { answer, inputsOf, readRequest } from "../core/rpc/test-server";
import { SERVICE_ORIGIN } from "../core/service-addresses";
import { stubFetch, type FetchedRequest } from "./fetch-stub";

const KEY_HEX = "3c".repeat(32);
// Captured before any test stubs it.
const nodeFetch = globalThis.fetch.bind(globalThis);
const transformer = new PayloadTransformer(KEY_HEX);

/** Thrown by a procedure handler: the procedure fails with this error object. */
export class ServiceError extends Error {
  constructor(
    message: string,
    readonly data: unknown = {},
    readonly code = -32600,
  ) {
    super(message);
  }
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- inputs are whatever the screen sent
export type ProcedureHandler = (input: any) => unknown;

export type PlainRequest = FetchedRequest;

/** A plain endpoint's answer: JSON (a string body is sent as it is), or a body streamed chunk by chunk. */
export interface PlainAnswer {
  status?: number;
  body?: unknown;
  chunks?: string[];
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- bodies are whatever the screen sent
export type EndpointHandler = (body: any, request: PlainRequest) => PlainAnswer | Promise<PlainAnswer>;

export interface TestService {
  /** Origin of the procedures' endpoint; it serves nothing else. */
  origin: string;
  /** Where a client reaches the procedures, with the service's key (for the console's own client). */
  rpcSettings: RpcSettings;
  /** A storefront client and cache talking to this service. */
  rpc: StorefrontRpc;
  /** By procedure path; a procedure without a handler fails. */
  procedures: Record<string, ProcedureHandler>;
  /** By endpoint path without the query; any other path answers 404. */
  endpoints: Record<string, EndpointHandler>;
  /** Procedure and endpoint calls in arrival order, with the opened input or the JSON body (null when none). */
  calls: { path: string; input: unknown }[];
  /** Plain requests in the order they were sent. */
  plainRequests: PlainRequest[];
  callsTo(path: string): unknown[];
  /** Forgets the handlers, the calls and the cache between tests. */
  reset(): void;
  close(): Promise<void>;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function abortError(): DOMException {
  return new DOMException("This operation was aborted", "AbortError");
}

/** As fetch does: an aborted request fails, whenever its answer would come. */
function untilAborted<T>(answer: Promise<T>, signal: AbortSignal | null | undefined): Promise<T> {
  if (!signal) return answer;
  if (signal.aborted) return Promise.reject(abortError());
  return Promise.race([
    answer,
    new Promise<never>((_, reject) => signal.addEventListener("abort", () => reject(abortError()))),
  ]);
}

function responseOf({ status = 200, body, chunks }: PlainAnswer): Response {
  if (chunks) {
    const encoder = new TextEncoder();
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
        controller.close();
      },
    });
    return new Response(stream, { status, headers: { "content-type": "text/event-stream" } });
  }
  const text = typeof body === "string" ? body : JSON.stringify(body ?? {});
  return new Response(text, { status, headers: { "content-type": "application/json" } });
}

function errorShape(thrown: unknown) {
  if (thrown instanceof ServiceError)
    return { message: thrown.message, code: thrown.code, data: thrown.data };
  return { message: thrown instanceof Error ? thrown.message : String(thrown), code: -32603, data: {} };
}

/** Starts the procedures' endpoint on a free port and answers the plain endpoints from here on. */
export async function startTestService(
  procedures: Record<string, ProcedureHandler> = {},
): Promise<TestService> {
  const service: TestService = {
    origin: "",
    rpcSettings: {},
    rpc: undefined as unknown as StorefrontRpc,
    procedures,
    endpoints: {},
    calls: [],
    plainRequests: [],
    callsTo: (path) => service.calls.filter((call) => call.path === path).map((call) => call.input),
    reset: () => {
      service.procedures = {};
      service.endpoints = {};
      service.calls.length = 0;
      service.plainRequests.length = 0;
      service.rpc.queryClient.clear();
    },
    close: async () => {},
  };

  const server = createServer(async (request, response) => {
    const received = await readRequest(request, response);
    const inputs = inputsOf(received, transformer);
    const results = await Promise.all(
      received.paths.map(async (path, index) => {
        service.calls.push({ path, input: inputs[index] });
        try {
          const handler = service.procedures[path];
          if (!handler) throw new ServiceError(`no procedure ${path}`);
          return answer.data(transformer, (await handler(inputs[index])) ?? null);
        } catch (thrown) {
          return answer.error(transformer, errorShape(thrown));
        }
      }),
    );
    if (response.destroyed) return;
    response.writeHead(200, { "content-type": "application/json" });
    response.end(JSON.stringify(results));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  service.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  service.rpcSettings = { url: `${service.origin}/rpc`, payloadKey: KEY_HEX, fetch: nodeFetch };
  service.rpc = createStorefrontRpc(service.rpcSettings);

  // Plain endpoints are answered here; anything else (a test's own image, say) goes out as usual.
  stubFetch(async (url, init) => {
    if (!url.startsWith(`${SERVICE_ORIGIN}/api/`)) return nodeFetch(url, init);
    const plain: PlainRequest = { url, init };
    service.plainRequests.push(plain);
    const body = typeof init?.body === "string" ? parseJson(init.body) : null;
    const path = new URL(url).pathname;
    service.calls.push({ path, input: body });
    const handler = service.endpoints[path];
    const reply = handler ? handler(body, plain) : { status: 404, body: { error: "not found" } };
    return responseOf(await untilAborted(Promise.resolve(reply), init?.signal));
  });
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

/** The storefront's providers around `children`, shown at `path`, with the toast area and the current location. */
export function ServiceProviders({
  service,
  path = "/",
  children,
}: {
  service: TestService;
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

export function renderWithService(service: TestService, ui: ReactNode, path = "/") {
  return render(
    <ServiceProviders service={service} path={path}>
      {ui}
    </ServiceProviders>,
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
