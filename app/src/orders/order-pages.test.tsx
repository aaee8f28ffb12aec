import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { OrderListItem, OrderRecord } from "../core/rpc/procedures";
import { OrderDetailPage } from "./OrderDetailPage";
import { OrderLookupPage } from "./OrderLookupPage";
import { renderWithService, startTestService, type TestService } from "../testing/service";

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());
beforeEach(() => {
  service.reset();
  localStorage.clear();
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async () => {} },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const record = (overrides: Partial<OrderRecord> = {}): OrderRecord => ({
  order_id: "OD-1",
  product_id: 12,
  num: 3,
  email: "buyer@example.com",
  price: 9.9,
  payment_usd: 0,
  status: 1,
  kami: "user1:pass1",
  fulfill_status: null,
  payment: "微信",
  created_at: "2025-03-01T08:00:00Z",
  ...overrides,
});

const product = {
  item: { title: "电报账号", title_en: "Telegram", pay_type: "自动发货", num: 9, price: 9.9 },
};

function logIn(email: string) {
  localStorage.setItem("morvik:customer:token", "tok-1");
  service.procedures["account.me"] = () => ({ email, balance: 0, hasPassword: true });
}

describe("order detail by number", () => {
  it("shows the order with its product, total and credentials, and copies them", async () => {
    service.procedures["orders.byOrderId"] = (id: string) => (id === "OD-1" ? record() : null);
    service.procedures["products.byId"] = () => product;
    renderWithService(service, <OrderDetailPage />, "/orders/detail?order_id=OD-1");

    const card = await screen.findByRole("article");
    expect(within(card).getByText("OD-1")).toBeInTheDocument();
    expect(within(card).getByText("购买电报账号")).toBeInTheDocument();
    expect(within(card).getByText("自动发货")).toBeInTheDocument();
    expect(within(card).getByText("¥29.70")).toBeInTheDocument();
    expect(within(card).getByText("已完成")).toBeInTheDocument();
    expect(within(card).getByRole("textbox", { name: "卡密" })).toHaveValue("user1:pass1");
    fireEvent.click(within(card).getByRole("button", { name: "复制卡密" }));
    expect(await screen.findByText("卡密已复制")).toBeInTheDocument();
    expect(service.callsTo("products.byId")).toEqual([12]);
  });

  it.each([
    ["an unknown number", "/orders/detail?order_id=NOPE"],
    ["no parameters", "/orders/detail"],
  ])("shows 订单不存在 for %s", async (_, path) => {
    service.procedures["orders.byOrderId"] = () => null;
    renderWithService(service, <OrderDetailPage />, path);
    expect(await screen.findByRole("alert")).toHaveTextContent("订单不存在");
  });

  it("says a timed-out order has expired, with nothing to copy", async () => {
    service.procedures["orders.byOrderId"] = () => record({ status: 2, kami: "[]", payment_usd: 12.5 });
    service.procedures["products.byId"] = () => ({ item: null });
    renderWithService(service, <OrderDetailPage />, "/orders/detail?order_id=OD-1");
    const card = await screen.findByRole("article");
    expect(within(card).getByText("等待支付")).toBeInTheDocument();
    expect(within(card).getByText("$12.50")).toBeInTheDocument();
    expect(within(card).getByText("订单已超时")).toBeInTheDocument();
    expect(within(card).queryByRole("button", { name: "复制卡密" })).toBeNull();
    expect(within(card).queryByRole("button", { name: "继续支付" })).toBeNull();
  });

  it("pays an unpaid order in the dialog it was created with, then shows what it delivered", async () => {
    let paid = false;
    service.procedures["orders.byOrderId"] = () =>
      paid
        ? record({ status: 1, kami: "late:creds" })
        : record({ status: 0, kami: null, product: product.item });
    service.procedures["orders.payment"] = (id: string) => ({
      order_id: id,
      payment: "微信",
      qrcode_url: "/qr/OD-1.svg",
      pay_url: null,
      amount_usd: 4.4,
      amount_cny: 31.68,
    });
    renderWithService(service, <OrderDetailPage />, "/orders/detail?order_id=OD-1");
    const card = await screen.findByRole("article");
    expect(within(card).queryByRole("button", { name: "复制卡密" })).toBeNull();
    fireEvent.click(within(card).getByRole("button", { name: "继续支付" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("¥31.68")).toBeInTheDocument();
    expect(within(dialog).getByTestId("price-conversion")).toHaveTextContent(
      "$4.40 按 1 美元 = ¥7.2 折合 ¥31.68",
    );
    expect(within(dialog).getByRole("img")).toHaveAttribute("src", expect.stringContaining("/qr/OD-1.svg"));

    paid = true;
    expect(await within(card).findByRole("textbox", { name: "卡密" }, { timeout: 8000 })).toHaveValue(
      "late:creds",
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  }, 15_000);

  it("refreshes a processing order every 3 seconds until the credentials arrive, then stops", async () => {
    let checks = 0;
    service.procedures["orders.byOrderId"] = () => {
      checks += 1;
      if (checks === 1) return record({ kami: "", fulfill_status: "processing" });
      if (checks === 2) throw new Error("busy");
      return record({ kami: checks >= 3 ? "fresh:creds" : "", fulfill_status: "delivered" });
    };
    service.procedures["products.byId"] = () => product;
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    renderWithService(service, <OrderDetailPage />, "/orders/detail?order_id=OD-1");
    const card = await screen.findByRole("article");
    expect(within(card).getByText("正在为您准备账号")).toBeInTheDocument();

    vi.advanceTimersByTime(3000); // fails: the card keeps what it showed
    await vi.waitFor(() => expect(checks).toBe(2));
    vi.advanceTimersByTime(3000);
    expect(await within(card).findByRole("textbox", { name: "卡密" })).toHaveValue("fresh:creds");
    expect(within(card).getByText("已完成")).toBeInTheDocument();
    vi.advanceTimersByTime(9000);
    expect(checks).toBe(3);
  });

  it.each([
    ["failed", "处理失败", "很抱歉，本次订单未能完成"],
    ["refunded", "已退款", "本次订单未能完成，款项已自动退回您的账户余额。"],
  ] as const)("explains a %s order instead of the credentials", async (fulfill, heading, text) => {
    service.procedures["orders.byOrderId"] = () => record({ kami: "", fulfill_status: fulfill });
    service.procedures["products.byId"] = () => product;
    renderWithService(service, <OrderDetailPage />, "/orders/detail?order_id=OD-1");
    const card = await screen.findByRole("article");
    expect(within(card).getByRole("heading", { name: heading })).toBeInTheDocument();
    expect(within(card).getByText(new RegExp(text))).toBeInTheDocument();
    expect(within(card).queryByRole("textbox")).toBeNull();
  });
});

describe("order detail by e-mail", () => {
  const listed = (id: number): OrderListItem => ({
    id,
    order_id: `L-${id}`,
    product_id: 12,
    num: 1,
    email: "buyer@example.com",
    price: 2,
    paymentUsd: 2,
    status: 1,
    kami: `k${id}`,
    fulfill_status: null,
    payment: "balance",
    createdAt: "2025-03-01T08:00:00Z",
    product: { title: "电报账号", title_en: null, pay_type: "自动发货" },
  });

  it("shows the account's latest five orders when the address differs only in letter case", async () => {
    logIn("buyer@example.com");
    service.procedures["account.myOrders"] = () => ({ items: [listed(1), listed(2)] });
    renderWithService(service, <OrderDetailPage />, "/orders/detail?email=Buyer%40Example.com");
    expect(await screen.findAllByRole("article")).toHaveLength(2);
    expect(service.callsTo("account.myOrders")).toEqual([{ sessionToken: "tok-1", limit: 5 }]);
  });

  it("shows nothing of the account for another address", async () => {
    logIn("buyer@example.com");
    service.procedures["account.myOrders"] = () => ({ items: [listed(1)] });
    renderWithService(service, <OrderDetailPage />, "/orders/detail?email=other%40example.com");
    expect(await screen.findByRole("alert")).toHaveTextContent("订单不存在");
    expect(service.callsTo("account.myOrders")).toEqual([]);
  });

  it("asks a visitor to log in", async () => {
    renderWithService(service, <OrderDetailPage />, "/orders/detail?email=buyer%40example.com");
    expect(await screen.findByText("请先登录后查看")).toBeInTheDocument();
  });
});

describe("order lookup", () => {
  it("lets a visitor look up by e-mail, refusing malformed addresses", async () => {
    renderWithService(service, <OrderLookupPage />, "/orders/search");
    expect(await screen.findByRole("heading", { name: "查询订单" })).toBeInTheDocument();
    const field = screen.getByPlaceholderText("输入下单邮箱");
    const query = screen.getByRole("link", { name: "查询" });
    expect(query).toHaveAttribute("aria-disabled", "true");

    for (const bad of ["a@b.c", "a@localhost"]) {
      fireEvent.change(field, { target: { value: bad } });
      expect(screen.getByText("请输入有效的邮箱")).toBeInTheDocument();
      expect(query).toHaveAttribute("aria-disabled", "true");
    }
    fireEvent.change(field, { target: { value: "a+b@x.io" } });
    expect(screen.queryByText("请输入有效的邮箱")).toBeNull();
    expect(query).toHaveAttribute("aria-disabled", "false");
    fireEvent.click(query);
    await waitFor(() =>
      expect(screen.getByTestId("location")).toHaveTextContent("/orders/detail?email=a%2Bb%40x.io"),
    );
  });

  it("looks up by order number and resets the field", async () => {
    renderWithService(service, <OrderLookupPage />, "/orders/search");
    fireEvent.mouseDown(await screen.findByRole("tab", { name: "订单号查询" }));
    const field = await screen.findByPlaceholderText("输入订单号");
    fireEvent.change(field, { target: { value: "OD 1" } });
    expect(screen.getByRole("link", { name: "查询" })).toHaveAttribute(
      "href",
      "/orders/detail?order_id=OD%201",
    );
    fireEvent.click(screen.getByRole("button", { name: "重置" }));
    expect(field).toHaveValue("");
  });

  it("shows a logged-in customer's own orders", async () => {
    logIn("buyer@example.com");
    service.procedures["account.myOrders"] = () => ({ items: [] });
    renderWithService(service, <OrderLookupPage />, "/orders/search");
    expect(await screen.findByRole("heading", { name: "我的订单" })).toBeInTheDocument();
  });
});
