import { useRpc } from "../../core/rpc";

// The catalogue's queries with their freshness; every screen asks the same way so
// that they share one cache entry per procedure.

const LISTS_FRESH_MS = 60_000;
const RECENT_PURCHASES = 20;

export function useBaseProducts() {
  return useRpc().unifiedProducts.baseProducts.useQuery(undefined, { staleTime: 30_000 });
}

export function usePlatformCategories() {
  return useRpc().categories.publicList.useQuery(undefined, { staleTime: LISTS_FRESH_MS });
}

export function useSubcategoryLists() {
  return useRpc().unifiedProducts.categories.useQuery(undefined, { staleTime: LISTS_FRESH_MS });
}

export function useRecentPurchases() {
  return useRpc().orders.recent.useQuery(RECENT_PURCHASES, { staleTime: 30_000 });
}
