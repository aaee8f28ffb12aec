import { act, cleanup, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderFrame, renderRouter, shownPage, stubService } from "./testing/frame";
import { createAppRouter } from "./routes";

beforeEach(() => {
  localStorage.clear();
  stubService();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("route table", () => {
  it.each([
    ["/", "home"],
    ["/categories", "categories"],
    ["/category/telegram", "category"],
    ["/orders/buy/12", "product"],
    ["/buy/12", "product"],
    ["/orders/search", "order-lookup"],
    ["/orders/detail", "order-detail"],
    ["/account", "account"],
    ["/account/recharge", "recharge"],
    ["/account/security", "security"],
    ["/account/ledger", "ledger"],
    ["/download", "download"],
  ])("%s shows %s", async (path, page) => {
    const { router } = renderFrame(path);
    await waitFor(() => expect(shownPage()).toBe(page));
    expect(router.state.location.pathname).toBe(path);
  });

  it.each([
    ["/orders", "/orders/search", "order-lookup"],
    ["/recharge", "/account/recharge", "recharge"],
  ])("%s lands on %s without a history entry of its own", async (path, target, page) => {
    const { router } = renderFrame("/");
    await waitFor(() => expect(shownPage()).toBe("home"));

    await act(() => router.navigate(path));
    await waitFor(() => expect(router.state.location.pathname).toBe(target));
    expect(shownPage()).toBe(page);

    // Back skips the old path entirely (were it in history, it would redirect forward again).
    await act(() => router.navigate(-1));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
  });

  it("shows the home page for unknown paths and keeps their address", async () => {
    const { router } = renderFrame("/no/such/page");
    await waitFor(() => expect(shownPage()).toBe("home"));
    expect(router.state.location.pathname).toBe("/no/such/page");
  });

  it("loads the console on demand, outside the storefront frame", async () => {
    renderFrame("/admin/anything");
    await waitFor(() => expect(shownPage()).toBe("admin"));
    expect(document.querySelector(".site-main")).toBeNull();
  });

  it("routes in the URL fragment", async () => {
    window.location.hash = "#/orders";
    const { router } = renderRouter(createAppRouter());
    await waitFor(() => expect(window.location.hash).toBe("#/orders/search"));
    router.dispose();
  });
});
