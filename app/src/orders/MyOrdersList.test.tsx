import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OrderListItem } from "../core/rpc/procedures";
import { renderWithService, startTestService, type TestService } from "../testing/service";
import { MyOrdersList } from "./MyOrdersList";

let service: TestService;
beforeEach(async () => {
  localStorage.clear();
  localStorage.setItem("morvik:customer:token", "tok-ann");
  service = await startTestService({
    "account.me": () => ({ email: "ann@example.com", balance: 12.5, hasPassword: true }),
  });
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await service.close();
});

describe("MyOrdersList", () => {
  const order = (n: number): OrderListItem => ({
    id: n,
    order_id: `M${n}`,
    product_id: 7,
    num: 1,
    email: "ann@example.com",
    price: 9.9,
    paymentUsd: n === 1 ? 12.5 : 0,
    status: 1,
    kami: n === 1 ? "user:pass" : "",
    fulfill_status: null,
    payment: "balance",
    createdAt: new Date(Date.UTC(2025, 0, n)),
    product: { title: `商品${n}`, title_en: `Product ${n}` },
  });

  it("loads the next eight orders once when the sentinel comes near, then closes the list", async () => {
    const observed: IntersectionObserverCallback[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: IntersectionObserverCallback) {
          observed.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    let releaseSecondPage!: () => void;
    service.procedures["account.myOrders"] = ({ cursor }: { cursor?: number }) =>
      cursor === undefined
        ? { items: Array.from({ length: 8 }, (_, i) => order(i + 1)), nextCursor: 8 }
        : new Promise(
            (resolve) => (releaseSecondPage = () => resolve({ items: [order(9)], nextCursor: null })),
          );
    renderWithService(service, <MyOrdersList />, "/orders/search");

    expect(await screen.findByText("商品1")).toBeInTheDocument();
    expect(screen.getByText(/\$12\.50/)).toBeInTheDocument();
    expect(screen.getAllByText("¥9.90")).toHaveLength(7);
    await userEvent.click(screen.getAllByRole("button", { name: /卡密/ })[1]!);
    expect(screen.getByRole("textbox", { name: "卡密" })).toHaveValue("user:pass");

    const intersecting = [{ isIntersecting: true }] as unknown as IntersectionObserverEntry[];
    act(() => {
      const callback = observed.at(-1)!;
      callback(intersecting, {} as IntersectionObserver);
      callback(intersecting, {} as IntersectionObserver);
    });
    expect(await screen.findByText("正在加载…")).toBeInTheDocument();
    act(() => observed.at(-1)?.(intersecting, {} as IntersectionObserver));
    await waitFor(() => expect(service.callsTo("account.myOrders")).toHaveLength(2));
    releaseSecondPage();

    expect(await screen.findByText("商品9")).toBeInTheDocument();
    expect(screen.getByText("没有更多了")).toBeInTheDocument();
    expect(service.callsTo("account.myOrders")).toEqual([
      { sessionToken: "tok-ann", limit: 8, cursor: undefined },
      { sessionToken: "tok-ann", limit: 8, cursor: 8 },
    ]);
    vi.unstubAllGlobals();
  });
});
