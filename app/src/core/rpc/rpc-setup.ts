import { QueryClient } from "@tanstack/react-query";
import { RPC_URL } from "../service-addresses";
import { BatchLink, type HeaderProvider } from "./batch-link";
import { PayloadTransformer } from "./payload-transformer";
import type { ProcedureTable } from "./procedure-table";
import type { Rpc } from "./rpc";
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

export function createAdminQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 15_000,
        refetchOnWindowFocus: false,
        retry: false,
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

function createClient<Table extends ProcedureTable>(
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
  return { client: createClient(settings), queryClient: createStorefrontQueryClient() };
}

/**
 * A console client for the console's own procedure table: the stored admin
 * token, read at every request, as a bearer header.
 */
export function createAdminRpc<Table extends ProcedureTable>(
  getToken: () => string | null | undefined,
  settings: RpcSettings = {},
): Rpc<Table> {
  const headers: HeaderProvider = () => {
    const token = getToken();
    const headers: Record<string, string> = {};
    if (token) headers.authorization = `Bearer ${token}`;
    return headers;
  };
  return { client: createClient(settings, headers), queryClient: createAdminQueryClient() };
}
