import type { QueryClient } from "@tanstack/react-query";
import type { ProcedureTable } from "./procedure-table";
import type { RpcClient } from "./rpc-client";

/** A client and the query cache that holds its results; the two live and die together. */
export interface Rpc<Table extends ProcedureTable> {
  client: RpcClient<Table>;
  queryClient: QueryClient;
}
