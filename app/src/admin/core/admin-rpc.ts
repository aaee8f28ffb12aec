// The console's RPC client and query cache, apart from the storefront's: the
// admin token as a bearer header, and cache defaults of its own.
import { QueryClient } from "@tanstack/react-query";
import { createRpcClient, type Rpc, type RpcSettings } from "../../core/rpc";
import type { AdminProcedures } from "./procedures";

export type AdminRpc = Rpc<AdminProcedures>;

/** Fresh for 15 s, and no retries: staff see a failure at once. Unwatched results go after TanStack's 5 min. */
export function createAdminQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 15_000,
        refetchOnWindowFocus: false,
        retry: false,
      },
      mutations: { retry: 0 },
    },
  });
}

/** `token` is asked at every request; without one no authorization header is sent. */
export function createAdminRpc(token: () => string, settings: RpcSettings = {}): AdminRpc {
  const headers = (): Record<string, string> => {
    const sent = token();
    return sent ? { authorization: `Bearer ${sent}` } : {};
  };
  return { client: createRpcClient(settings, headers), queryClient: createAdminQueryClient() };
}
