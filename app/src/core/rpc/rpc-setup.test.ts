import { describe, expect, it } from "vitest";
import { createStorefrontQueryClient, retryDelay } from "./rpc-setup";

describe("query cache settings", () => {
  it("storefront", () => {
    expect(createStorefrontQueryClient().getDefaultOptions()).toMatchObject({
      queries: { staleTime: 30_000, retry: 3, retryDelay, refetchOnWindowFocus: false, gcTime: 300_000 },
      mutations: { retry: 0 },
    });
  });

  it("waits 1 s, 2 s, 4 s before the retries, never more than 30 s", () => {
    expect([0, 1, 2, 5, 10].map(retryDelay)).toEqual([1000, 2000, 4000, 30_000, 30_000]);
  });
});
