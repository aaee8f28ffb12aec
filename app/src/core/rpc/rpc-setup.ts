import { QueryClient } from "@tanstack/react-query";
import { RPC_URL } from "../service-addresses";
import { BatchLink, type HeaderProvider } from "./batch-link";
import { PayloadTransformer } from "./payload-transformer";
import type { ProcedureTable } from "./procedure-table";
import { RpcClient } from "./rpc-client";
import type { StorefrontRpc } from "./storefront-rpc";

const UNOBSERVED_RESULT_LIFETIME_MS = 300_000;

/** Waits 1 s, 2 s, 4 s, ... up to 30 s before retry n + 1. */
export function retryDelay(failureCount: number): number {
  return Math.min(1000 * 2 ** failureCount, 30_000);
}

export function createStorefrontQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        refetchOnWindowFocus: false,
        retry: 3,
        retryDelay,
        gcTime: UNOBSERVED_RESULT_LIFETIME_MS,
      },
      mutations: { retry: 0 },
    },
  });
}

/** Deployment settings; the defaults are the build's. */
export interface RpcSettings {
  url?: string;
  payloadKey?: string;
  fetch?: typeof globalThis.fetch;
}

/** A client over the service's endpoint; `headers` adds headers of its own to every request. */
export function createRpcClient<Table extends ProcedureTable>(
  settings: RpcSettings,
  headers?: HeaderProvider,
): RpcClient<Table> {
  const transformer = new PayloadTransformer(settings.payloadKey ?? __MORVIK_PAYLOAD_KEY__);
  return new RpcClient(
    new BatchLink({ url: settings.url ?? RPC_URL, transformer, headers, fetch: settings.fetch }),
  );
}

/** The storefront's client: no authentication header (customers send `sessionToken` inside inputs). */
export function createStorefrontRpc(settings: RpcSettings = {}): StorefrontRpc {
  return { client: createRpcClient(settings), queryClient: createStorefrontQueryClient() };
}
