// A local HTTP endpoint for the link's tests: it records every request and answers
// with whatever the test returns, sealed with the same key as the client's. The
// request reader and the answer builders serve the screens' test service too.
import { createServer, type IncomingHttpHeaders, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { PayloadTransformer } from "./payload-transformer";

export interface ReceivedRequest {
  method: string;
  /** Path and query as sent. */
  rawUrl: string;
  url: URL;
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

/** Reads a request whole; the batch's procedure paths are taken from an "/rpc/" path. */
export function readRequest(req: IncomingMessage, res: ServerResponse): Promise<ReceivedRequest> {
  return new Promise((resolve) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (chunk: string) => (body += chunk));
    req.on("end", () => {
      const url = new URL(req.url ?? "/", "http://localhost");
      resolve({
        method: req.method ?? "",
        rawUrl: req.url ?? "",
        url,
        paths: decodeURIComponent(url.pathname.replace(/^\/rpc\//, "")).split(","),
        query: url.searchParams,
        headers: req.headers,
        body,
        aborted: new Promise((resolve) => res.on("close", () => !res.writableEnded && resolve())),
      });
    });
  });
}

export async function startTestServer(respond: Responder): Promise<TestServer> {
  const requests: ReceivedRequest[] = [];
  const server = createServer(async (req, res) => {
    const received = await readRequest(req, res);
    requests.push(received);
    const text = await respond(received);
    if (res.destroyed) return;
    res.writeHead(200, { "content-type": "application/json" });
    res.end(text);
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
