import type {
  FetchQueryOptions,
  InvalidateOptions,
  InvalidateQueryFilters,
  RefetchOptions,
  RefetchQueryFilters,
  Updater,
} from "@tanstack/react-query";
import { rpcQueryKey, type RpcQueryKey } from "./cache-keys";
import { procedureProxy } from "./procedure-proxy";
import type { ProcedureTable, Query } from "./procedure-table";
import type { Rpc } from "./rpc";
import type { RpcClientError } from "./rpc-client-error";

export type RpcFetchOptions<Output> = Omit<
  FetchQueryOptions<Output, RpcClientError, Output, RpcQueryKey>,
  "queryKey" | "queryFn"
>;

/** Cache utilities of one query procedure. */
export interface QueryUtils<Input, Output> {
  /** Without input: every entry of the procedure, plain and paged. */
  invalidate(input?: Input, filters?: InvalidateQueryFilters, options?: InvalidateOptions): Promise<void>;
  refetch(input?: Input, filters?: RefetchQueryFilters, options?: RefetchOptions): Promise<void>;
  fetch(input: Input, options?: RpcFetchOptions<Output>): Promise<Output>;
  prefetch(input: Input, options?: RpcFetchOptions<Output>): Promise<void>;
  setData(input: Input, updater: Updater<Output | undefined, Output | undefined>): Output | undefined;
  getData(input: Input): Output | undefined;
}

export type RpcUtils<Table extends ProcedureTable> = {
  [R in keyof Table]: {
    [P in keyof Table[R]]: Table[R][P] extends Query<infer I, infer O> ? QueryUtils<I, O> : never;
  };
};

type AnyRpc = Rpc<ProcedureTable>;

/** Key and fetch function of a plain query entry; shared by the hooks and the utilities. */
export function queryOptionsFor(rpc: AnyRpc, path: string, input: unknown) {
  return {
    queryKey: rpcQueryKey(path, input, "query"),
    // No abort signal: a query keeps running when the screen that asked for it goes away.
    queryFn: () => rpc.client.link.call("query", path, input),
  };
}

function queryUtils(rpc: AnyRpc, path: string): QueryUtils<unknown, unknown> {
  const { queryClient } = rpc;
  return {
    invalidate: (input, filters, options) =>
      queryClient.invalidateQueries({ ...filters, queryKey: rpcQueryKey(path, input) }, options),
    refetch: (input, filters, options) =>
      queryClient.refetchQueries({ ...filters, queryKey: rpcQueryKey(path, input) }, options),
    fetch: (input, options) => queryClient.fetchQuery({ ...options, ...queryOptionsFor(rpc, path, input) }),
    prefetch: (input, options) =>
      queryClient.prefetchQuery({ ...options, ...queryOptionsFor(rpc, path, input) }),
    setData: (input, updater) => queryClient.setQueryData(rpcQueryKey(path, input, "query"), updater),
    getData: (input) => queryClient.getQueryData(rpcQueryKey(path, input, "query")),
  };
}

const utilsByRpc = new WeakMap<AnyRpc, object>();

/** `utils.router.procedure.invalidate()` and friends over the client's query cache. */
export function createRpcUtils<Table extends ProcedureTable>(rpc: Rpc<Table>): RpcUtils<Table> {
  const key = rpc as unknown as AnyRpc;
  let utils = utilsByRpc.get(key);
  if (!utils) {
    utils = procedureProxy<object>((path) => queryUtils(key, path));
    utilsByRpc.set(key, utils);
  }
  return utils as RpcUtils<Table>;
}
