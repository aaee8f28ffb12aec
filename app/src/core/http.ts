// The service's plain endpoints, beside its procedures:
// JSON in, JSON out, under the service origin. A failure status is an answer,
// not an error; only a request that fails on the way rejects. Each helper
// takes the fetch to send with: the page's by default, or a caller's own that
// adds headers (the console's admin token).
import { serviceUrl } from "./service-addresses";

type Fetch = typeof fetch;

// Looked up at each call, so that a fetch replaced later is the one used.
const pageFetch: Fetch = (...args) => globalThis.fetch(...args);

/** A plain endpoint's answer; `body` is null when it was not a JSON object. */
export interface JsonReply {
  ok: boolean;
  status: number;
  body: Record<string, unknown> | null;
}

export interface PostOptions {
  signal?: AbortSignal;
  /** Lets the request outlive the page. */
  keepalive?: boolean;
  /** Sent as Idempotency-Key: a repeat of the same request is answered once. */
  idempotencyKey?: string;
}

/** Reads an answer as JSON; one that is no JSON object reads as null. */
export async function readJsonReply(response: Response): Promise<JsonReply> {
  let parsed: unknown = null;
  try {
    parsed = await response.json();
  } catch {
    parsed = null;
  }
  const isObject = typeof parsed === "object" && parsed !== null && !Array.isArray(parsed);
  return {
    ok: response.ok,
    status: response.status,
    body: isObject ? (parsed as Record<string, unknown>) : null,
  };
}

/** POSTs `body` as JSON and hands back the response as it is (a streamed answer, say). */
export function sendJson(
  path: string,
  body: unknown,
  { idempotencyKey, ...options }: PostOptions = {},
  fetchImpl = pageFetch,
): Promise<Response> {
  return fetchImpl(serviceUrl(path), {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      ...(idempotencyKey !== undefined && { "Idempotency-Key": idempotencyKey }),
    },
    body: JSON.stringify(body),
    ...options,
  });
}

/** POSTs `body` as JSON and reads the JSON answer. */
export async function postJson(
  path: string,
  body: unknown,
  options?: PostOptions,
  fetchImpl?: Fetch,
): Promise<JsonReply> {
  return readJsonReply(await sendJson(path, body, options, fetchImpl));
}

/** GETs a plain endpoint and reads the JSON answer. */
export async function getJson(path: string, init?: RequestInit, fetchImpl = pageFetch): Promise<JsonReply> {
  return readJsonReply(await fetchImpl(serviceUrl(path), init));
}
