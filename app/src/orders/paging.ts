// Loading the next page of an endless list when its sentinel comes into view.

/** How many orders a page of the customer's order list holds. */
export const MY_ORDERS_PAGE_SIZE = 8;

/** The sentinel starts the next page this far before it is visible. */
export const SENTINEL_MARGIN_PX = 200;

export interface NextPageState {
  hasNextPage: boolean;
  isFetchingNextPage: boolean;
}

/**
 * Fetches the next page at most once at a time. The list's own fetching flag
 * only updates on the next render, while the sentinel may report twice before
 * that; the guard's own flag closes that gap.
 */
export function createNextPageLoader(fetchNextPage: () => Promise<unknown>) {
  let inFlight = false;
  return {
    /** Asks for the next page unless none exists or one is being fetched; true when it asked. */
    request(state: NextPageState): boolean {
      if (inFlight || !state.hasNextPage || state.isFetchingNextPage) return false;
      inFlight = true;
      void fetchNextPage()
        .catch(() => {})
        .finally(() => {
          inFlight = false;
        });
      return true;
    },
  };
}
