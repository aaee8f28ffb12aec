// The thin React side of the RPC client: the provider and the per-procedure hooks.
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
import type { Mutation, Query, RpcCatalogue } from "./procedures";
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

export type RpcHooks = {
  [R in keyof RpcCatalogue]: { [P in keyof RpcCatalogue[R]]: BindingOf<RpcCatalogue[R][P]> };
};

function defaultNextCursor(lastPage: unknown): unknown {
  const next = (lastPage as { nextCursor?: unknown } | null | undefined)?.nextCursor;
  return next ?? undefined;
}

function bindingFor(rpc: Rpc, path: string) {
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

const hooksByRpc = new WeakMap<Rpc, RpcHooks>();

function createRpcHooks(rpc: Rpc): RpcHooks {
  let hooks = hooksByRpc.get(rpc);
  if (!hooks) {
    hooks = procedureProxy<RpcHooks>((path) => bindingFor(rpc, path));
    hooksByRpc.set(rpc, hooks);
  }
  return hooks;
}

const RpcContext = createContext<Rpc | null>(null);

/** Provides a client and its query cache to the screens below. */
export function RpcProvider({ rpc, children }: { rpc: Rpc; children: ReactNode }) {
  return (
    <QueryClientProvider client={rpc.queryClient}>
      <RpcContext.Provider value={rpc}>{children}</RpcContext.Provider>
    </QueryClientProvider>
  );
}

/** The nearest provider's client and cache. */
export function useRpcContext(): Rpc {
  const rpc = useContext(RpcContext);
  if (!rpc) throw new Error("useRpc must be used inside an RpcProvider");
  return rpc;
}

/** Per-procedure hooks: `useRpc().categories.publicList.useQuery(undefined)`. */
export function useRpc(): RpcHooks {
  return createRpcHooks(useRpcContext());
}

/** Per-procedure cache utilities: `useRpcUtils().categories.publicList.invalidate()`. */
export function useRpcUtils(): RpcUtils {
  return createRpcUtils(useRpcContext());
}
