// The chat against a local stand-in of the service: procedures over real HTTP
// through the sealed RPC client, the plain endpoints answered in place.
import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { vi } from "vitest";
import { CustomerProvider } from "../account/customer-provider";
import { LocaleProvider } from "../core/i18n";
import { createStorefrontRpc, PayloadTransformer, RpcProvider, type Rpc } from "../core/rpc";
import { answer, inputsOf, startTestServer, type TestServer } from "../core/rpc/test-server";
import { SupportChat } from "./SupportChat";

const KEY = "5c".repeat(32);
const transformer = new PayloadTransformer(KEY);

/** Thrown by a handler: the service's error object. */
export class ServiceError {
  constructor(
    readonly message: string,
    readonly data: unknown = undefined,
    readonly code = -32004,
  ) {}
}

export const sessionNotFound = () => new ServiceError("会话不存在", { code: "NOT_FOUND" });

export type Handlers = Record<string, (input: never) => unknown>;

export interface Call {
  path: string;
  input: unknown;
}

export interface PlainRequest {
  url: string;
  init: RequestInit | undefined;
}

export interface SupportService {
  rpc: Rpc;
  calls: Call[];
  callsTo(path: string): unknown[];
  plainRequests: PlainRequest[];
  /** Chunks of the next replies, one list per reply; an empty list answers 204 without events. */
  replies: string[][];
  uploadAnswer: () => Response;
  close(): Promise<void>;
}

export async function startSupportService(handlers: Handlers): Promise<SupportService> {
  const calls: Call[] = [];
  const server: TestServer = await startTestServer((request) => {
    const inputs = inputsOf(request, transformer);
    return JSON.stringify(
      request.paths.map((path, index) => {
        const input = inputs[index];
        calls.push({ path, input });
        const handler = handlers[path];
        try {
          if (!handler) throw new ServiceError(`no procedure ${path}`);
          return answer.data(transformer, handler(input as never) ?? null);
        } catch (thrown) {
          const error = thrown instanceof ServiceError ? thrown : new ServiceError(String(thrown));
          return answer.error(transformer, { message: error.message, code: error.code, data: error.data });
        }
      }),
    );
  });

  const realFetch = globalThis.fetch.bind(globalThis);
  const service: SupportService = {
    rpc: createStorefrontRpc({ url: server.url, payloadKey: KEY, fetch: realFetch }),
    calls,
    callsTo: (path) => calls.filter((call) => call.path === path).map((call) => call.input),
    plainRequests: [],
    replies: [],
    uploadAnswer: () => Response.json({ url: "/uploads/pasted.png" }),
    close: () => server.close(),
  };

  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL | Request, init?: RequestInit) => {
      const url = String(input);
      service.plainRequests.push({ url, init });
      if (url.endsWith("/api/support/reply")) return replyResponse(service.replies.shift() ?? []);
      if (url.includes("/api/support/upload")) return service.uploadAnswer();
      return new Response(null, { status: 404 });
    }),
  );
  return service;
}

function replyResponse(chunks: string[]): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
      controller.close();
    },
  });
  return new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } });
}

export function renderChat(service: SupportService, path = "/") {
  return render(
    <RpcProvider rpc={service.rpc}>
      <LocaleProvider>
        <CustomerProvider>
          <MemoryRouter initialEntries={[path]}>
            <SupportChat />
          </MemoryRouter>
        </CustomerProvider>
      </LocaleProvider>
    </RpcProvider>,
  );
}

export function agentMessage(id: number, content = `回复 ${id}`) {
  return { id, role: "agent" as const, content, createdAt: new Date().toISOString(), agentName: "小云" };
}

export function userMessage(id: number, content = `问题 ${id}`) {
  return { id, role: "user" as const, content, createdAt: new Date().toISOString() };
}
