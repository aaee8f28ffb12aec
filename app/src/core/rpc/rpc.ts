import type { QueryClient } from "@tanstack/react-query";
import type { RpcClient } from "./rpc-client";

/** A client and the query cache that holds its results; the two live and die together. */
export interface Rpc {
  client: RpcClient;
  queryClient: QueryClient;
}
