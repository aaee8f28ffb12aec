import { QueryClient } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PayloadTransformer } from "./payload-transformer";
import type { PagedQueryBinding } from "./rpc-react";
import { createStorefrontRpc } from "./rpc-setup";
import { createRpcUtils } from "./rpc-utils";
import { RpcProvider, useRpc, useRpcUtils, type StorefrontRpc } from "./storefront-rpc";
import { answer, inputsOf, startTestServer, type TestServer } from "./test-server";

const KEY_HEX = "a1".repeat(32);
const transformer = new PayloadTransformer(KEY_HEX);

interface Page {
  items: number[];
  nextCursor: number | null;
}

// Echoes inputs; an input with a `cursor` member is answered as a page of a three-page list.
function respond(input: unknown): unknown {
  if (typeof input === "object" && input !== null && "cursor" in input) {
    const cursor = (input as { cursor?: number }).cursor ?? 0;
    return { items: [cursor], nextCursor: cursor < 2 ? cursor + 1 : null } satisfies Page;
  }
  return input;
}

let server: TestServer;
let rpc: StorefrontRpc;
beforeEach(async () => {
  server = await startTestServer((request) =>
    JSON.stringify(inputsOf(request, transformer).map((input) => answer.data(transformer, respond(input)))),
  );
  rpc = createStorefrontRpc({ url: server.url, payloadKey: KEY_HEX });
});
afterEach(async () => {
  rpc.queryClient.clear();
  await server.close();
});

const wrapper = ({ children }: { children: ReactNode }) => <RpcProvider rpc={rpc}>{children}</RpcProvider>;

describe("query bindings", () => {
  it("caches results under [path, {input, type}] and batches the queries of one render", async () => {
    const at = new Date(Date.UTC(2025, 0, 1));
    const { result } = renderHook(
      () => {
        const hooks = useRpc();
        return [hooks.sandbox.echo.useQuery({ at }), hooks.sandbox.echo.useQuery("second")] as const;
      },
      { wrapper },
    );
    await waitFor(() => expect(result.current[1].isSuccess).toBe(true));

    expect(result.current[0].data).toEqual({ at });
    expect((result.current[0].data as { at: Date }).at).toBeInstanceOf(Date);
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0]!.paths).toEqual(["sandbox.echo", "sandbox.echo"]);
    expect(rpc.queryClient.getQueryData([["sandbox", "echo"], { input: "second", type: "query" }])).toBe(
      "second",
    );
  });

  it("pages with the cursor taken from nextCursor, the first page sent with cursor undefined", async () => {
    type PagedEcho = PagedQueryBinding<{ size: number; cursor?: number }, Page>;
    // Spread so that every member counts as read: the hook re-renders only for members read.
    const { result } = renderHook(
      () => ({ ...(useRpc().sandbox.echo as unknown as PagedEcho).useInfiniteQuery({ size: 1 }) }),
      {
        wrapper,
      },
    );
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    for (const pages of [2, 3]) {
      await act(() => result.current.fetchNextPage());
      await waitFor(() => expect(result.current.data?.pages).toHaveLength(pages));
    }
    expect(result.current.hasNextPage).toBe(false);

    expect(result.current.data?.pages.map((page) => page.items[0])).toEqual([0, 1, 2]);
    expect(inputsOf(server.requests[0]!, transformer)).toStrictEqual([{ size: 1, cursor: undefined }]);
    expect(inputsOf(server.requests[2]!, transformer)).toStrictEqual([{ size: 1, cursor: 2 }]);
    expect(
      rpc.queryClient
        .getQueryCache()
        .find({ queryKey: [["sandbox", "echo"], { input: { size: 1 }, type: "infinite" }] }),
    ).toBeDefined();
  });

  it("starts paging at the initial cursor when one is given", async () => {
    type PagedEcho = PagedQueryBinding<{ cursor?: number }, Page>;
    const { result } = renderHook(
      () => (useRpc().sandbox.echo as unknown as PagedEcho).useInfiniteQuery({}, { initialCursor: 2 }),
      { wrapper },
    );
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(result.current.data?.pages).toEqual([{ items: [2], nextCursor: null }]);
    expect(result.current.hasNextPage).toBe(false);
  });
});

describe("mutation bindings", () => {
  it("sends mutate(input) as a POST and never caches the result", async () => {
    const { result } = renderHook(() => useRpc().sandbox.echoWrite.useMutation(), { wrapper });
    act(() => result.current.mutate({ note: "写入" }));
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(result.current.data).toEqual({ note: "写入" });
    expect(server.requests[0]!.method).toBe("POST");
    expect(rpc.queryClient.getQueryCache().getAll()).toHaveLength(0);
  });
});

describe("cache utilities", () => {
  it("invalidates every entry of a path when no input is given, else the entries of that input", () => {
    const queryClient = rpc.queryClient;
    const utils = createRpcUtils(rpc);
    utils.sandbox.echo.setData("a", "A");
    utils.sandbox.echo.setData("b", "B");
    queryClient.setQueryData([["sandbox", "echo"], { input: "a", type: "infinite" }], {
      pages: [],
      pageParams: [],
    });
    utils.categories.publicList.setData(undefined, []);
    const invalidated = () =>
      queryClient
        .getQueryCache()
        .getAll()
        .filter((query) => query.state.isInvalidated)
        .map((query) => query.queryKey);

    void utils.sandbox.echo.invalidate("a");
    expect(invalidated()).toEqual([
      [["sandbox", "echo"], { input: "a", type: "query" }],
      [["sandbox", "echo"], { input: "a", type: "infinite" }],
    ]);

    void utils.sandbox.echo.invalidate();
    expect(invalidated()).toHaveLength(3);
    expect(utils.categories.publicList.getData(undefined)).toEqual([]);
    expect(invalidated()).not.toContainEqual([["categories", "publicList"], { type: "query" }]);
  });

  it("fetches through the cache and shares entries with the hooks", async () => {
    const { result } = renderHook(() => useRpcUtils(), { wrapper });
    await expect(result.current.sandbox.echo.fetch(7)).resolves.toBe(7);
    await result.current.sandbox.echo.prefetch(7);
    expect(server.requests).toHaveLength(1); // fresh for 30 s
    expect(result.current.sandbox.echo.getData(7)).toBe(7);
  });

  it("uses one cache per client", () => {
    const other = createStorefrontRpc({ url: server.url, payloadKey: KEY_HEX });
    createRpcUtils(rpc).sandbox.echo.setData(1, "mine");
    expect(createRpcUtils(other).sandbox.echo.getData(1)).toBeUndefined();
    expect(other.queryClient).toBeInstanceOf(QueryClient);
  });
});

// Shapes the compiler enforces on the bindings.
export function useTypeChecks() {
  const hooks = useRpc();
  const categories: { code: string }[] | undefined = hooks.categories.publicList.useQuery().data;
  // @ts-expect-error mutations have no query binding
  hooks.sandbox.echoWrite.useQuery(1);
  // @ts-expect-error queries without a cursor member have no paged binding
  hooks.categories.publicList.useInfiniteQuery({});
  // @ts-expect-error unknown procedures do not exist
  hooks.categories.nope.useQuery();
  // @ts-expect-error mutations have no cache utilities
  void useRpcUtils().sandbox.echoWrite.invalidate();
  return categories;
}
