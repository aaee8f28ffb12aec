// A local HTTP endpoint for the link's tests: it records every request and answers
// with whatever the test returns, sealed with the same key as the client's.
import { createServer, type IncomingHttpHeaders } from "node:http";
import type { AddressInfo } from "node:net";
import type { PayloadTransformer } from "./payload-transformer";

export interface ReceivedRequest {
  method: string;
  /** Path and query as sent. */
  rawUrl: string;
  /** The procedure paths of the batch. */
  paths: string[];
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  body: string;
  /** Resolves when the client closes the connection before an answer was written. */
  aborted: Promise<void>;
}

/** A response body text, or a promise of one that the test settles. */
export type Responder = (request: ReceivedRequest) => string | Promise<string>;

export interface TestServer {
  url: string;
  requests: ReceivedRequest[];
  close(): Promise<void>;
}

export async function startTestServer(respond: Responder): Promise<TestServer> {
  const requests: ReceivedRequest[] = [];
  const server = createServer((req, res) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (chunk: string) => (body += chunk));
    req.on("end", () => {
      const url = new URL(req.url ?? "/", "http://localhost");
      const received: ReceivedRequest = {
        method: req.method ?? "",
        rawUrl: req.url ?? "",
        paths: decodeURIComponent(url.pathname.replace(/^\/rpc\//, "")).split(","),
        query: url.searchParams,
        headers: req.headers,
        body,
        aborted: new Promise((resolve) => res.on("close", () => !res.writableEnded && resolve())),
      };
      requests.push(received);
      void Promise.resolve(respond(received)).then((text) => {
        if (res.destroyed) return;
        res.writeHead(200, { "content-type": "application/json" });
        res.end(text);
      });
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/rpc`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** The opened inputs of a batch request, in batch order. */
export function inputsOf(request: ReceivedRequest, transformer: PayloadTransformer): unknown[] {
  const text = request.method === "GET" ? (request.query.get("input") ?? "") : request.body;
  const sealed = JSON.parse(text) as Record<string, string>;
  return request.paths.map((_, index) => transformer.deserialize(sealed[String(index)]!));
}

export const answer = {
  data: (transformer: PayloadTransformer, value: unknown) => ({
    result: { data: transformer.serialize(value) },
  }),
  error: (transformer: PayloadTransformer, shape: unknown) => ({ error: transformer.serialize(shape) }),
};
