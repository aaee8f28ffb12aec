import { networkErrorText } from "../network-error";
import type { PayloadTransformer } from "./payload-transformer";
import type { ProcedureKind } from "./procedure-table";
import {
  RPC_ERROR_TEXTS,
  RpcClientError,
  type RpcErrorShape,
  type RpcResponseMeta,
} from "./rpc-client-error";

export type HeaderProvider = () => Record<string, string>;

export interface BatchLinkOptions {
  /** The RPC endpoint; a trailing "/" is removed. */
  url: string;
  transformer: PayloadTransformer;
  /** Called once per HTTP request. */
  headers?: HeaderProvider;
  fetch?: typeof globalThis.fetch;
}

interface PendingCall {
  path: string;
  idempotencyKey?: string;
  sealedInput: string;
  settled: boolean;
  cancelled: boolean;
  batch?: PendingCall[];
  abortRequest?: () => void;
  resolve: (value: unknown) => void;
  reject: (error: RpcClientError) => void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

type Opened = { ok: true; data: unknown } | { ok: false; shape: Record<string, unknown> & { code: number } };

/** Opens one element of a batch response; throws on anything that is not a well-formed answer. */
function openElement(element: unknown, transformer: PayloadTransformer): Opened {
  if (!isObject(element)) throw new Error("Response element is not an object");
  const open = (sealed: unknown) => {
    if (typeof sealed !== "string") throw new Error("Sealed payload is not a string");
    return transformer.deserialize(sealed);
  };
  if ("error" in element) {
    const shape = open(element.error);
    if (!isObject(shape) || typeof shape.code !== "number")
      throw new Error("Error object without numeric code");
    return { ok: false, shape: shape as Record<string, unknown> & { code: number } };
  }
  const result = element.result;
  if (!isObject(result)) throw new Error("Result is not an object");
  if (result.type === undefined || result.type === "data") return { ok: true, data: open(result.data) };
  return { ok: true, data: result.data };
}

/**
 * Gathers the calls of one event-loop turn into one HTTP request per kind:
 * queries as GET with the sealed inputs in the URL, mutations as POST.
 */
export class BatchLink {
  readonly url: string;
  readonly #transformer: PayloadTransformer;
  readonly #headers?: HeaderProvider;
  readonly #fetch: typeof globalThis.fetch;
  readonly #pending: Record<ProcedureKind, PendingCall[]> = { query: [], mutation: [] };

  constructor(options: BatchLinkOptions) {
    this.url = options.url.replace(/\/$/, "");
    this.#transformer = options.transformer;
    this.#headers = options.headers;
    this.#fetch = options.fetch ?? ((...args) => globalThis.fetch(...args));
  }

  call(
    kind: ProcedureKind,
    path: string,
    input: unknown,
    signal?: AbortSignal,
    idempotencyKey?: string,
  ): Promise<unknown> {
    if (signal?.aborted) {
      return Promise.reject(new RpcClientError(RPC_ERROR_TEXTS.aborted, { cause: signal.reason }));
    }
    let sealedInput: string;
    try {
      // Sealing fails here (no random source, refused keys) before anything is sent.
      sealedInput = this.#transformer.serialize(input);
    } catch (error) {
      return Promise.reject(new RpcClientError(messageOf(error), { cause: error }));
    }

    return new Promise((resolve, reject) => {
      const onAbort = () => this.#cancel(call, signal?.reason);
      const settle = () => {
        call.settled = true;
        signal?.removeEventListener("abort", onAbort);
      };
      const call: PendingCall = {
        path,
        idempotencyKey,
        sealedInput,
        settled: false,
        cancelled: false,
        resolve: (value) => {
          if (call.settled) return;
          settle();
          resolve(value);
        },
        reject: (error) => {
          if (call.settled) return;
          settle();
          reject(error);
        },
      };
      signal?.addEventListener("abort", onAbort, { once: true });
      // A keyed call's header belongs to it alone.
      if (idempotencyKey !== undefined) {
        setTimeout(() => void this.#send(kind, [call]), 0);
        return;
      }
      const pending = this.#pending[kind];
      pending.push(call);
      if (pending.length === 1) setTimeout(() => void this.#dispatch(kind), 0);
    });
  }

  #cancel(call: PendingCall, reason: unknown): void {
    if (call.settled) return;
    call.cancelled = true;
    call.reject(new RpcClientError(RPC_ERROR_TEXTS.aborted, { cause: reason }));
    if (call.batch?.every((member) => member.cancelled)) call.abortRequest?.();
  }

  async #dispatch(kind: ProcedureKind): Promise<void> {
    const calls = this.#pending[kind];
    this.#pending[kind] = [];
    await this.#send(kind, calls);
  }

  async #send(kind: ProcedureKind, pending: PendingCall[]): Promise<void> {
    const calls = pending.filter((call) => !call.cancelled);
    if (calls.length === 0) return;

    const controller = new AbortController();
    for (const call of calls) {
      call.batch = calls;
      call.abortRequest = () => controller.abort();
    }
    const failAll = (error: RpcClientError) => calls.forEach((call) => call.reject(error));

    const paths = calls.map((call) => call.path).join(",");
    const inputs = JSON.stringify(
      Object.fromEntries(calls.map((call, index) => [String(index), call.sealedInput])),
    );
    const isQuery = kind === "query";
    const url = isQuery
      ? `${this.url}/${paths}?batch=1&input=${encodeURIComponent(inputs)}`
      : `${this.url}/${paths}?batch=1`;

    let response: Response | undefined;
    let body: unknown;
    try {
      const key = calls[0]?.idempotencyKey;
      const headers = {
        "content-type": "application/json",
        ...this.#headers?.(),
        ...(key !== undefined && { "idempotency-key": key }),
      };
      response = await this.#fetch(url, {
        method: isQuery ? "GET" : "POST",
        headers,
        body: isQuery ? undefined : inputs,
        signal: controller.signal,
      });
      // The status is not looked at: failures come as error elements in the body.
      body = await response.json();
    } catch (error) {
      // No answer at all: the browser's words for it mean nothing to a buyer.
      const message = response ? messageOf(error) : networkErrorText();
      failAll(new RpcClientError(message, { cause: error, meta: response && { response } }));
      return;
    }

    const meta: RpcResponseMeta = { response, responseJSON: body };
    // A body that is not an array answers every call of the batch.
    const elements = Array.isArray(body) ? body : calls.map(() => body);
    calls.forEach((call, index) => {
      if (call.settled) return;
      if (index >= elements.length) {
        call.reject(new RpcClientError(RPC_ERROR_TEXTS.missingResult, { meta }));
        return;
      }
      let opened: Opened;
      try {
        opened = openElement(elements[index], this.#transformer);
      } catch (error) {
        call.reject(new RpcClientError(RPC_ERROR_TEXTS.untransformable, { cause: error, meta }));
        return;
      }
      if (opened.ok) {
        call.resolve(opened.data);
      } else if (typeof opened.shape.message === "string") {
        call.reject(new RpcClientError(opened.shape.message, { shape: opened.shape as RpcErrorShape, meta }));
      } else {
        call.reject(new RpcClientError(RPC_ERROR_TEXTS.unknown, { meta }));
      }
    });
  }
}
