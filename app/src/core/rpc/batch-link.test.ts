// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { BatchLink } from "./batch-link";
import { PayloadTransformer } from "./payload-transformer";
import type { sandbox } from "./procedures/sandbox";
import { RpcClientError } from "./rpc-client-error";
import { createRpcClient } from "./rpc-setup";
import { answer, inputsOf, startTestServer, type Responder, type TestServer } from "./test-server";

const KEY_HEX = "8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
const transformer = new PayloadTransformer(KEY_HEX);

/** Answers every call with its own input, like the sandbox echo procedures. */
const echo: Responder = (request) =>
  JSON.stringify(inputsOf(request, transformer).map((input) => answer.data(transformer, input)));

let server: TestServer | undefined;
afterEach(async () => {
  vi.unstubAllGlobals();
  await server?.close();
  server = undefined;
});

async function setUp(respond: Responder, headers?: () => Record<string, string>) {
  server = await startTestServer(respond);
  // The trailing "/" is dropped from the endpoint.
  return { server, link: new BatchLink({ url: `${server.url}/`, transformer, headers }) };
}

async function failureOf(promise: Promise<unknown>): Promise<RpcClientError> {
  const error: unknown = await promise.then(
    () => {
      throw new Error("the call succeeded");
    },
    (failure: unknown) => failure,
  );
  expect(error).toBeInstanceOf(RpcClientError);
  return error as RpcClientError;
}

describe("BatchLink requests", () => {
  it("sends the queries of one turn as one GET and the mutations as one POST", async () => {
    const headers = vi.fn(() => ({ "x-extra": "1" }));
    const { server, link } = await setUp(echo, headers);
    const at = new Date(Date.UTC(2024, 5, 1));

    const results = await Promise.all([
      link.call("query", "categories.publicList", undefined),
      link.call("query", "sandbox.echo", { limit: 20, cursor: undefined, at }),
      link.call("mutation", "sandbox.echoWrite", { text: "写 ✓" }),
    ]);

    expect(results).toStrictEqual([undefined, { limit: 20, cursor: undefined, at }, { text: "写 ✓" }]);
    expect(server.requests).toHaveLength(2);
    expect(headers).toHaveBeenCalledTimes(2);

    const get = server.requests.find((request) => request.method === "GET")!;
    const sealedInputs = JSON.parse(get.query.get("input")!) as Record<string, string>;
    expect(get.rawUrl).toBe(
      `/rpc/categories.publicList,sandbox.echo?batch=1&input=${encodeURIComponent(JSON.stringify(sealedInputs))}`,
    );
    expect(Object.keys(sealedInputs)).toEqual(["0", "1"]);
    expect(get.body).toBe("");
    expect(get.headers["content-type"]).toBe("application/json");
    expect(get.headers["x-extra"]).toBe("1");

    const post = server.requests.find((request) => request.method === "POST")!;
    expect(post.rawUrl).toBe("/rpc/sandbox.echoWrite?batch=1");
    expect(Object.keys(JSON.parse(post.body) as object)).toEqual(["0"]);
    expect(post.headers["content-type"]).toBe("application/json");
    expect(inputsOf(post, transformer)).toEqual([{ text: "写 ✓" }]);
  });

  it("sends calls of later turns in their own request", async () => {
    const { server, link } = await setUp(echo);
    await link.call("query", "sandbox.echo", 1);
    await link.call("query", "sandbox.echo", 2);
    expect(server.requests.map((request) => request.paths)).toEqual([["sandbox.echo"], ["sandbox.echo"]]);
  });

  it("asks the client's header provider afresh for every request", async () => {
    server = await startTestServer(echo);
    let headers: Record<string, string> = {};
    // A client over a table of its own, as the console has.
    const client = createRpcClient<{ sandbox: typeof sandbox }>(
      { url: server.url, payloadKey: KEY_HEX },
      () => headers,
    );
    await client.query("sandbox.echo", 1);
    headers = { authorization: "Bearer t0k3n" };
    await client.query("sandbox.echo", 2);
    expect(server.requests.map((request) => request.headers.authorization)).toEqual([
      undefined,
      "Bearer t0k3n",
    ]);
  });

  it("fails before sending anything without a random source", async () => {
    const { server, link } = await setUp(echo);
    vi.stubGlobal("crypto", undefined);
    const error = await failureOf(link.call("query", "sandbox.echo", 1));
    expect(error.message).toBe("crypto.getRandomValues must be defined");
    expect(server.requests).toHaveLength(0);
  });
});

describe("BatchLink responses", () => {
  it("delivers service errors with their message, shape and data", async () => {
    const shape = { message: "订单不存在", code: -32004, data: { code: "NOT_FOUND", httpStatus: 404 } };
    const { link } = await setUp(() =>
      JSON.stringify([
        answer.error(transformer, shape),
        answer.error(transformer, { code: -32603, message: 42 }),
        answer.data(transformer, "ok"),
      ]),
    );
    const [notFound, unknown, ok] = await Promise.allSettled([
      link.call("query", "orders.byOrderId", "x"),
      link.call("query", "orders.byOrderId", "y"),
      link.call("query", "sandbox.echo", "z"),
    ]);

    const error = (notFound as PromiseRejectedResult).reason as RpcClientError;
    expect(error).toBeInstanceOf(RpcClientError);
    expect(error.message).toBe("订单不存在");
    expect(error.shape).toEqual(shape);
    expect(error.data).toEqual(shape.data);
    expect(error.meta?.response.status).toBe(200);
    expect(((unknown as PromiseRejectedResult).reason as Error).message).toBe("Unknown error");
    expect(ok).toEqual({ status: "fulfilled", value: "ok" });
  });

  it("fails only the calls whose element cannot be opened or checked", async () => {
    const good = answer.data(transformer, { fine: true });
    const tampered = good.result.data.replace(/^./, (digit) => (digit === "0" ? "1" : "0"));
    const otherKey = new PayloadTransformer("11".repeat(32));
    const elements = [
      good,
      { result: { data: tampered } }, // check value differs
      { result: { data: otherKey.serialize(1) } }, // tag does not verify
      { result: { data: "xyz" } },
      answer.error(transformer, { message: "no code" }),
      { result: "not an object" },
      null,
      { result: { type: "data", data: transformer.serialize(2) } },
    ];
    const { link } = await setUp(() => JSON.stringify(elements));
    const outcomes = await Promise.allSettled(elements.map((_, i) => link.call("query", "sandbox.echo", i)));

    expect(
      outcomes.map((outcome) => (outcome.status === "fulfilled" ? outcome.value : outcome.reason.message)),
    ).toEqual([{ fine: true }, ...Array(6).fill("Unable to transform response from server"), 2]);
  });

  it("fails calls without an element with Missing result", async () => {
    const { link } = await setUp(() => JSON.stringify([answer.data(transformer, "first")]));
    const outcomes = await Promise.allSettled([
      link.call("query", "sandbox.echo", 1),
      link.call("query", "sandbox.echo", 2),
    ]);
    expect(outcomes[0]).toEqual({ status: "fulfilled", value: "first" });
    expect((outcomes[1] as PromiseRejectedResult).reason.message).toBe("Missing result");
  });

  it("takes a body that is not an array as the answer to every call", async () => {
    const { link } = await setUp(() =>
      JSON.stringify(answer.error(transformer, { message: "服务繁忙", code: -32029 })),
    );
    const errors = await Promise.all([
      failureOf(link.call("mutation", "sandbox.echoWrite", 1)),
      failureOf(link.call("mutation", "sandbox.echoWrite", 2)),
    ]);
    expect(errors.map((error) => error.message)).toEqual(["服务繁忙", "服务繁忙"]);
  });

  it("fails every call with the parser's message when the body is not JSON", async () => {
    const { link } = await setUp(() => "<html>bad gateway</html>");
    const errors = await Promise.all([
      failureOf(link.call("query", "sandbox.echo", 1)),
      failureOf(link.call("query", "sandbox.echo", 2)),
    ]);
    let parserMessage = "";
    try {
      JSON.parse("<html>bad gateway</html>");
    } catch (error) {
      parserMessage = (error as Error).message;
    }
    expect(errors.map((error) => error.message)).toEqual([parserMessage, parserMessage]);
    expect(errors[0]!.cause).toBeInstanceOf(SyntaxError);
  });

  it("fails every call with the shop's own words, not the browser's, when nothing answers", async () => {
    const { server, link } = await setUp(echo);
    await server.close();
    const error = await failureOf(link.call("query", "sandbox.echo", 1));
    expect(error.message).toBe("网络错误，无法连接到商店，请稍后重试");
    expect(error.cause).toBeInstanceOf(TypeError);
  });
});

describe("BatchLink cancellation", () => {
  it("leaves out calls cancelled before dispatch", async () => {
    const { server, link } = await setUp(echo);
    const controller = new AbortController();
    const cancelled = link.call("query", "categories.publicList", undefined, controller.signal);
    const kept = link.call("query", "sandbox.echo", "kept");
    controller.abort();

    expect((await failureOf(cancelled)).message).toBe("Aborted");
    expect(await kept).toBe("kept");
    expect(server.requests.map((request) => request.paths)).toEqual([["sandbox.echo"]]);
  });

  it("aborts the request only when every call of the batch is cancelled", async () => {
    let release = () => {};
    const { server, link } = await setUp(
      (request) => new Promise((resolve) => (release = () => resolve(echo(request) as string))),
    );
    const first = new AbortController();
    const second = new AbortController();
    const calls = [
      link.call("query", "sandbox.echo", 1, first.signal),
      link.call("query", "sandbox.echo", 2, second.signal),
    ];
    await vi.waitFor(() => expect(server.requests).toHaveLength(1));
    const request = server.requests[0]!;
    let requestAborted = false;
    void request.aborted.then(() => (requestAborted = true));

    first.abort();
    expect((await failureOf(calls[0]!)).message).toBe("Aborted");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(requestAborted).toBe(false);

    second.abort();
    expect((await failureOf(calls[1]!)).message).toBe("Aborted");
    await request.aborted;
    release();
  });

  it("lets the other calls finish when one is cancelled after dispatch", async () => {
    let release = () => {};
    const { server, link } = await setUp(
      (request) => new Promise((resolve) => (release = () => resolve(echo(request) as string))),
    );
    const controller = new AbortController();
    const cancelled = link.call("query", "sandbox.echo", 1, controller.signal);
    const kept = link.call("query", "sandbox.echo", 2);
    await vi.waitFor(() => expect(server.requests).toHaveLength(1));
    controller.abort();
    release();
    expect((await failureOf(cancelled)).message).toBe("Aborted");
    expect(await kept).toBe(2);
  });
});
