import { expect, it } from "vitest";
import { createAdminQueryClient } from "./admin-rpc";

it("the console's cache: fresh for 15 s, no retries, no refetch on focus", () => {
  expect(createAdminQueryClient().getDefaultOptions()).toMatchObject({
    queries: { staleTime: 15_000, retry: false, refetchOnWindowFocus: false },
    mutations: { retry: 0 },
  });
});
