import { describe, expect, it, vi } from "vitest";
import { createNextPageLoader } from "./paging";

describe("next page loader", () => {
  it("asks once while a fetch runs, again after it settled, never without a next page", async () => {
    let finish!: () => void;
    const fetchNextPage = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const loader = createNextPageLoader(fetchNextPage);
    const idle = { hasNextPage: true, isFetchingNextPage: false };

    expect(loader.request(idle)).toBe(true);
    // The sentinel reports again before the list re-rendered with its fetching flag.
    expect(loader.request(idle)).toBe(false);
    expect(fetchNextPage).toHaveBeenCalledTimes(1);

    finish();
    await vi.waitFor(() => expect(loader.request(idle)).toBe(true));
    expect(fetchNextPage).toHaveBeenCalledTimes(2);
    finish();
    await vi.waitFor(() =>
      expect(loader.request({ hasNextPage: true, isFetchingNextPage: true })).toBe(false),
    );
    expect(loader.request({ hasNextPage: false, isFetchingNextPage: false })).toBe(false);
    expect(fetchNextPage).toHaveBeenCalledTimes(2);
  });

  it("recovers from a failed fetch", async () => {
    const fetchNextPage = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValue(undefined);
    const loader = createNextPageLoader(fetchNextPage);
    loader.request({ hasNextPage: true, isFetchingNextPage: false });
    await vi.waitFor(() =>
      expect(loader.request({ hasNextPage: true, isFetchingNextPage: false })).toBe(true),
    );
  });
});
