// The thin React side of the RPC client: a provider and per-procedure hooks
// for one procedure table. The storefront and the console each create their
// own, so the console's bindings load with the console.
import {
  QueryClientProvider,
  useInfiniteQuery,
  useMutation,
  useQuery,
  type GetNextPageParamFunction,
  type InfiniteData,
  type UseInfiniteQueryOptions,
  type UseInfiniteQueryResult,
  type UseMutationOptions,
  type UseMutationResult,
  type UseQueryOptions,
  type UseQueryResult,
} from "@tanstack/react-query";
import { createContext, useContext, type ReactNode } from "react";
import { rpcQueryKey, type RpcQueryKey } from "./cache-keys";
import { procedureProxy } from "./procedure-proxy";
import type { Mutation, ProcedureTable, Query } from "./procedure-table";
import type { Rpc } from "./rpc";
import type { RpcClientError } from "./rpc-client-error";
import { createRpcUtils, queryOptionsFor, type RpcUtils } from "./rpc-utils";

export type RpcQueryOptions<Output, Data = Output> = Omit<
  UseQueryOptions<Output, RpcClientError, Data, RpcQueryKey>,
  "queryKey" | "queryFn"
>;

export type RpcInfiniteQueryOptions<Output, Cursor> = Omit<
  UseInfiniteQueryOptions<Output, RpcClientError, InfiniteData<Output, Cursor>, RpcQueryKey, Cursor>,
  "queryKey" | "queryFn" | "initialPageParam" | "getNextPageParam"
> & {
  /** Cursor of the first page; normally absent, so the first page is asked for with `cursor` undefined. */
  initialCursor?: Cursor;
  /** Defaults to the last page's `nextCursor`. */
  getNextPageParam?: GetNextPageParamFunction<Cursor, Output>;
};

export type RpcMutationOptions<Input, Output, Context = unknown> = Omit<
  UseMutationOptions<Output, RpcClientError, Input, Context>,
  "mutationFn" | "mutationKey"
>;

export interface QueryBinding<Input, Output> {
  useQuery<Data = Output>(
    input: Input,
    options?: RpcQueryOptions<Output, Data>,
  ): UseQueryResult<Data, RpcClientError>;
}

/** Offered for queries whose input has a `cursor` member; the binding supplies it. */
export interface PagedQueryBinding<Input, Output> {
  useInfiniteQuery(
    input: Omit<Input, "cursor">,
    options?: RpcInfiniteQueryOptions<Output, CursorOf<Input>>,
  ): UseInfiniteQueryResult<InfiniteData<Output, CursorOf<Input>>, RpcClientError>;
}

export interface MutationBinding<Input, Output> {
  useMutation<Context = unknown>(
    options?: RpcMutationOptions<Input, Output, Context>,
  ): UseMutationResult<Output, RpcClientError, Input, Context>;
}

type CursorOf<Input> = Input extends { cursor?: infer C } ? C | undefined : never;

type BindingOf<P> =
  P extends Query<infer I, infer O>
    ? QueryBinding<I, O> & ("cursor" extends keyof I ? PagedQueryBinding<I, O> : unknown)
    : P extends Mutation<infer I, infer O>
      ? MutationBinding<I, O>
      : never;

export type RpcHooks<Table extends ProcedureTable> = {
  [R in keyof Table]: { [P in keyof Table[R]]: BindingOf<Table[R][P]> };
};

function defaultNextCursor(lastPage: unknown): unknown {
  const next = (lastPage as { nextCursor?: unknown } | null | undefined)?.nextCursor;
  return next ?? undefined;
}

function bindingFor(rpc: Rpc<ProcedureTable>, path: string) {
  const { client, queryClient } = rpc;
  return {
    useQuery(input: unknown, options?: RpcQueryOptions<unknown>) {
      return useQuery({ ...options, ...queryOptionsFor(rpc, path, input) }, queryClient);
    },
    useInfiniteQuery(input: unknown, options: RpcInfiniteQueryOptions<unknown, unknown> = {}) {
      const { initialCursor, getNextPageParam = defaultNextCursor, ...rest } = options;
      return useInfiniteQuery(
        {
          ...rest,
          queryKey: rpcQueryKey(path, input, "infinite"),
          queryFn: ({ pageParam }) =>
            client.link.call("query", path, { ...(input as object), cursor: pageParam }),
          initialPageParam: initialCursor,
          getNextPageParam,
        },
        queryClient,
      );
    },
    useMutation(options?: RpcMutationOptions<unknown, unknown>) {
      return useMutation(
        {
          ...options,
          mutationKey: [path.split(".")],
          mutationFn: (input) => client.link.call("mutation", path, input),
        },
        queryClient,
      );
    },
  };
}

const hooksByRpc = new WeakMap<Rpc<ProcedureTable>, object>();

/** `hooks.router.procedure.useQuery(...)` over a client and its cache. */
export function createRpcHooks<Table extends ProcedureTable>(rpc: Rpc<Table>): RpcHooks<Table> {
  const key = rpc as unknown as Rpc<ProcedureTable>;
  let hooks = hooksByRpc.get(key);
  if (!hooks) {
    hooks = procedureProxy<object>((path) => bindingFor(key, path));
    hooksByRpc.set(key, hooks);
  }
  return hooks as RpcHooks<Table>;
}

/** The provider and hooks of one procedure table, each pair with a context of its own. */
export interface RpcBindings<Table extends ProcedureTable> {
  /** Provides a client and its query cache to the screens below. */
  RpcProvider(props: { rpc: Rpc<Table>; children: ReactNode }): ReactNode;
  /** The nearest provider's client and cache. */
  useRpcContext(): Rpc<Table>;
  /** Per-procedure hooks: `useRpc().categories.publicList.useQuery(undefined)`. */
  useRpc(): RpcHooks<Table>;
  /** Per-procedure cache utilities: `useRpcUtils().categories.publicList.invalidate()`. */
  useRpcUtils(): RpcUtils<Table>;
}

export function createRpcBindings<Table extends ProcedureTable>(): RpcBindings<Table> {
  const RpcContext = createContext<Rpc<Table> | null>(null);

  function RpcProvider({ rpc, children }: { rpc: Rpc<Table>; children: ReactNode }) {
    return (
      <QueryClientProvider client={rpc.queryClient}>
        <RpcContext.Provider value={rpc}>{children}</RpcContext.Provider>
      </QueryClientProvider>
    );
  }

  function useRpcContext(): Rpc<Table> {
    const rpc = useContext(RpcContext);
    if (!rpc) throw new Error("useRpc must be used inside an RpcProvider");
    return rpc;
  }

  function useRpc(): RpcHooks<Table> {
    return createRpcHooks(useRpcContext());
  }

  function useRpcUtils(): RpcUtils<Table> {
    return createRpcUtils(useRpcContext());
  }

  return { RpcProvider, useRpcContext, useRpc, useRpcUtils };
}
