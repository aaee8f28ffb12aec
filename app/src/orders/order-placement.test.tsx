import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { OrderRecord, PayOption } from "../core/rpc/procedures";
import type { BaseOrderIntent, LegacyOrderIntent, OrderIntent, SupplierOrderIntent } from "./order-intent";
import type { OrderForm } from "../payments";
import { PaymentMethodChooser } from "./PaymentMethodChooser";
import { deferred, ServiceProviders, startTestService, type TestService } from "../testing/service";
import { useOrderPlacement, type OrderPlacement } from "./use-order-placement";
// The poller's 3-second pause, shortened; the order of calls is what these tests watch.
vi.mock("./order-status-poller", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./order-status-poller")>();
  return {
    ...actual,
    abortableWait: (ms: number, signal: AbortSignal) => actual.abortableWait(ms / 100, signal),
  };
});

// No canvas under the test DOM: the WeChat code cannot be drawn here, so the service's image shows.
vi.mock("../payments/wechat-qr", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../payments/wechat-qr")>()),
  drawWechatQr: () => Promise.reject(new Error("no canvas")),
}));

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());
beforeEach(() => {
  service.reset();
  localStorage.clear();
});
afterEach(cleanup);

const baseIntent: BaseOrderIntent = {
  form: "base",
  productId: 12,
  quantity: 2,
  email: "buyer@example.com",
  productType: "batch",
  variantExternalId: 9001,
  logicalVariantId: "lv-3",
  sourcingMode: "direct",
  stock: 5,
  maxOrderableQty: 5,
  unitPrice: 5,
  rate: 7,
  locale: "zh",
};
const legacyIntent: LegacyOrderIntent = {
  form: "legacy",
  productId: 5,
  quantity: 1,
  email: "buyer@example.com",
  stock: 3,
  unitPrice: 9.9,
  locale: "zh",
};
const supplierIntent: SupplierOrderIntent = {
  form: "supplier",
  productId: 31,
  quantity: 2,
  email: "buyer@example.com",
  stock: 10,
  paymentSystem: "109",
  locale: "en",
};

const order = (status: number, payment = "微信"): OrderRecord => ({
  order_id: "W1",
  product_id: 12,
  num: 2,
  email: "buyer@example.com",
  price: 5,
  status,
  payment,
  created_at: "2025-01-01T00:00:00Z",
});

/** Answers the status checks in turn; the last answer repeats. */
function statusAnswers(...answers: (OrderRecord | null)[]) {
  service.procedures["orders.byOrderId"] = () => (answers.length > 1 ? answers.shift() : answers[0]);
}

const current: { placement: OrderPlacement | null } = { placement: null };

function Harness({ form, intent, totalUsd }: { form: OrderForm; intent: OrderIntent; totalUsd?: number }) {
  const placement = useOrderPlacement(form, { totalUsd });
  current.placement = placement;
  return (
    <>
      <PaymentMethodChooser placement={placement} />
      <button
        type="button"
        onClick={() => placement.submit(intent)}
        disabled={placement.loading || placement.blocked}
      >
        submit
      </button>
      {placement.errorLine && <p data-testid="error-line">{placement.errorLine}</p>}
      {placement.supplierOrder && <p data-testid="supplier-order">{placement.supplierOrder.paymentUrl}</p>}
    </>
  );
}

function renderPlacement(form: OrderForm, intent: OrderIntent, totalUsd?: number) {
  render(
    <ServiceProviders service={service} path="/orders/buy/12">
      <Harness form={form} intent={intent} totalUsd={totalUsd} />
    </ServiceProviders>,
  );
}

const location = () => screen.getByTestId("location").textContent;
const callPaths = () =>
  service.calls.map((call) => call.path).filter((path) => path !== "nowpayments.payOptions");

async function choose(groupLabel: string) {
  fireEvent.click(await screen.findByRole("button", { name: groupLabel }));
}

describe("storefront orders", () => {
  it("refreshes a direct variant's offers, opens the dialog at once, then settles and checks until paid", async () => {
    const created = deferred();
    service.endpoints["/api/accsmarket/products/partners"] = () => ({ body: {} });
    service.endpoints["/api/orders/settle-wx"] = () => ({ body: {} });
    service.procedures["orders.create"] = async () => {
      await created.promise;
      return { order_id: "W1", qrcode_url: "/qr/W1.png", pay_url: "weixin://wxpay/bizpayurl?pr=W1" };
    };
    statusAnswers(order(0), order(1));
    renderPlacement("base", baseIntent, 10);
    await choose("法币支付");
    fireEvent.click(screen.getByRole("button", { name: "submit" }));

    // The dialog is up before the service has answered.
    expect(await screen.findByRole("heading", { name: "微信扫码支付" })).toBeInTheDocument();
    expect(screen.getByText("加载中...")).toBeInTheDocument();
    expect(screen.getByText("¥70.00")).toBeInTheDocument();
    created.resolve();
    expect(await screen.findByAltText("微信付款二维码")).toBeInTheDocument();

    await waitFor(() => expect(location()).toBe("/orders/detail?order_id=W1"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(callPaths()).toEqual([
      "/api/accsmarket/products/partners",
      "orders.create",
      "orders.byOrderId",
      "/api/orders/settle-wx",
      "orders.byOrderId",
    ]);
    expect(service.callsTo("/api/accsmarket/products/partners")).toEqual([{ productId: 9001 }]);
    expect(service.callsTo("orders.create")).toEqual([
      {
        product_id: 12,
        num: 2,
        email: "buyer@example.com",
        payment: "微信",
        subcategory: "batch",
        variantExternalId: 9001,
        logicalVariantId: "lv-3",
        locale: "zh",
      },
    ]);
    expect(service.callsTo("/api/orders/settle-wx")).toEqual([{ orderId: "W1" }]);
  });

  it("closes the dialog and shows the service's message when the order cannot be created", async () => {
    service.procedures["orders.create"] = () => {
      throw new Error("库存已变化，请刷新");
    };
    renderPlacement("legacy", legacyIntent);
    fireEvent.click(await screen.findByRole("button", { name: "submit" }));
    expect(await screen.findByText("库存已变化，请刷新")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(callPaths()).toEqual(["orders.create"]);
  });

  it("keeps watching a crypto order after the dialog was closed and opens it once paid; no settle calls", async () => {
    const paid = deferred();
    service.procedures["orders.create"] = () => ({
      order_id: "C1",
      pay_address: "TQ1",
      pay_amount: 12.5,
      pay_currency: "usdttrc20",
      remaining_seconds: 600,
    });
    service.procedures["orders.byOrderId"] = async () => {
      await paid.promise;
      return { ...order(service.callsTo("orders.byOrderId").length > 1 ? 1 : 0, "crypto"), order_id: "C1" };
    };
    service.procedures["nowpayments.payOptions"] = (): PayOption[] => [
      { value: "usdttrc20", label: "USDT", network: "TRC20", icon: "₮", minUsd: 5 },
    ];
    renderPlacement("base", baseIntent, 10);
    await choose("数字货币");
    await waitFor(() => expect(current.placement?.blocked).toBe(false));
    fireEvent.click(screen.getByRole("button", { name: "submit" }));

    expect(await screen.findByText("12.5 USDTTRC20")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    paid.resolve();

    await waitFor(() => expect(location()).toBe("/orders/detail?order_id=C1"));
    expect(callPaths()).toEqual([
      "/api/accsmarket/products/partners",
      "orders.create",
      "orders.byOrderId",
      "orders.byOrderId",
    ]);
    expect(service.callsTo("orders.create")[0]).toMatchObject({
      payment: "crypto",
      payCurrency: "usdttrc20",
    });
  });

  it("tells the buyer a timed-out order is over and closes the dialog", async () => {
    service.procedures["orders.create"] = () => ({ order_id: "W1", qrcode_url: "/qr/W1.png" });
    service.endpoints["/api/orders/settle-wx"] = () => ({ body: {} });
    statusAnswers(order(0), order(2));
    renderPlacement("legacy", legacyIntent);
    fireEvent.click(await screen.findByRole("button", { name: "submit" }));
    expect(await screen.findByText("订单已超时，请重新下单")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(location()).toBe("/orders/buy/12");
  });

  it("makes no status call after the page is left", async () => {
    const settled = deferred();
    service.procedures["orders.create"] = () => ({ order_id: "W1", qrcode_url: "/qr/W1.png" });
    service.endpoints["/api/orders/settle-wx"] = async () => {
      await settled.promise;
      return { body: {} };
    };
    statusAnswers(order(0));
    renderPlacement("legacy", legacyIntent);
    fireEvent.click(await screen.findByRole("button", { name: "submit" }));
    await waitFor(() => expect(service.callsTo("/api/orders/settle-wx")).toHaveLength(1));

    cleanup(); // leaves the page while the settle request is pending
    settled.resolve();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(service.callsTo("orders.byOrderId")).toHaveLength(1);
  });
});

describe("the payment chooser", () => {
  it("blocks crypto when the total is below every currency's minimum", async () => {
    service.procedures["nowpayments.payOptions"] = (): PayOption[] =>
      [11, 12, 13].map((minUsd) => ({
        value: `c${minUsd}`,
        label: `C${minUsd}`,
        icon: "•",
        minUsd,
      }));
    renderPlacement("base", baseIntent, 10);
    await choose("数字货币");
    expect(
      await screen.findByText("订单金额 $10.00未达加密支付最低额，请增加数量或改用其他方式"),
    ).toBeInTheDocument();
    expect(current.placement?.blocked).toBe(true);
    expect(screen.getByRole("button", { name: "submit" })).toBeDisabled();
  });

  it("shows a logged-in customer's balance and what is missing, blocking the order", async () => {
    localStorage.setItem("morvik:customer:token", "tok-1");
    service.procedures["account.me"] = () => ({ email: "buyer@example.com", balance: 3, hasPassword: true });
    renderPlacement("base", baseIntent, 10);
    expect(await screen.findByText("可用余额 · $3.00")).toBeInTheDocument();
    expect(screen.getByText(/余额不足，还差 \$7\.00，/)).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "去充值" })).toHaveAttribute("href", "/account/recharge");
    expect(current.placement?.blocked).toBe(true);
  });
});

describe("balance orders", () => {
  it("asks a visitor to log in and pays at once after the login, without a second press", async () => {
    service.endpoints["/api/orders/balance"] = () => ({ body: { order_id: "B7", processing: true } });
    service.endpoints["/api/accsmarket/products/partners"] = () => ({ body: {} });
    renderPlacement("base", baseIntent, 10);
    fireEvent.click(await screen.findByRole("button", { name: "submit" }));
    expect(await screen.findByRole("dialog")).toHaveTextContent("邮箱验证码登录");
    expect(service.callsTo("/api/orders/balance")).toHaveLength(0);

    // What the login dialog does on success: report the token, then close.
    act(() => {
      current.placement!.dialogs.onLoginSuccess("tok-new");
      current.placement!.dialogs.closeLogin();
    });

    await waitFor(() => expect(location()).toBe("/orders/detail?order_id=B7"));
    expect(screen.getByText("已下单，正在为您准备账号…")).toBeInTheDocument();
    expect(service.callsTo("/api/orders/balance")).toEqual([
      {
        sessionToken: "tok-new",
        productId: 12,
        num: 2,
        subcategory: "batch",
        variantExternalId: 9001,
        logicalVariantId: "lv-3",
        locale: "zh",
      },
    ]);
  });

  it.each([
    [{ status: 402, body: { code: "insufficient_balance", error: "x" } }, "余额不足，请先充值"],
    [{ status: 409, body: { error: "该款式已下架" } }, "该款式已下架"],
    [{ status: 500, body: "<html>oops</html>" }, "下单失败，请稍后再试"],
  ])("reports a refused balance payment (%j)", async (answer, toast) => {
    localStorage.setItem("morvik:customer:token", "tok-1");
    service.procedures["account.me"] = () => ({ email: "buyer@example.com", balance: 50, hasPassword: true });
    service.endpoints["/api/orders/balance"] = () => answer;
    renderPlacement("base", { ...baseIntent, sourcingMode: "pool" }, 10);
    await screen.findByText("可用余额 · $50.00");
    fireEvent.click(screen.getByRole("button", { name: "submit" }));
    expect(await screen.findByText(toast)).toBeInTheDocument();
    expect(location()).toBe("/orders/buy/12");
  });

  it("asks for a new login when the service refuses the session, then pays", async () => {
    localStorage.setItem("morvik:customer:token", "tok-old");
    service.procedures["account.me"] = () => ({ email: "buyer@example.com", balance: 50, hasPassword: true });
    const answers = [{ status: 401, body: { code: "unauthorized" } }, { body: { order_id: "B8" } }];
    service.endpoints["/api/orders/balance"] = () => answers.shift()!;
    renderPlacement("base", { ...baseIntent, sourcingMode: "pool" }, 10);
    await screen.findByText("可用余额 · $50.00");
    fireEvent.click(screen.getByRole("button", { name: "submit" }));
    expect(await screen.findByRole("dialog")).toHaveTextContent("邮箱验证码登录");
    act(() => current.placement!.dialogs.onLoginSuccess("tok-fresh"));
    await waitFor(() => expect(location()).toBe("/orders/detail?order_id=B8"));
    expect(screen.getByText("支付成功，正在跳转…")).toBeInTheDocument();
    expect(
      service.callsTo("/api/orders/balance").map((body) => (body as { sessionToken: string }).sessionToken),
    ).toEqual(["tok-old", "tok-fresh"]);
  });
});

describe("instant supplier orders", () => {
  it.each([
    [{ status: 400, body: { message: "库存不足 T" } }, "库存不足 T"],
    [{ status: 400, body: {} }, "下单失败"],
    [{ status: 200, body: "not json" }, "网络错误，请重试"],
  ])("writes a refusal (%j) into the form's red line", async (answer, line) => {
    service.endpoints["/api/accsmarket/order"] = () => answer;
    renderPlacement("supplier", supplierIntent);
    fireEvent.click(await screen.findByRole("button", { name: "submit" }));
    expect(await screen.findByTestId("error-line")).toHaveTextContent(line);
  });

  it("hands the created order back without polling", async () => {
    service.endpoints["/api/accsmarket/order"] = () => ({
      body: { paymentUrl: "https://pay.example/o/5", orderId: "S5" },
    });
    renderPlacement("supplier", supplierIntent);
    fireEvent.click(await screen.findByRole("button", { name: "submit" }));
    expect(await screen.findByTestId("supplier-order")).toHaveTextContent("https://pay.example/o/5");
    expect(callPaths()).toEqual(["/api/accsmarket/order"]);
    expect(service.callsTo("/api/accsmarket/order")).toEqual([
      { productId: 31, quantity: 2, email: "buyer@example.com", paymentSystem: "109", locale: "en" },
    ]);
  });

  it("only announces fiat methods as coming soon", async () => {
    renderPlacement("supplier", supplierIntent);
    await choose("法币支付");
    fireEvent.click(screen.getByRole("button", { name: "submit" }));
    expect(await screen.findByText("该支付方式即将上线，敬请期待")).toBeInTheDocument();
    expect(callPaths()).toEqual([]);
  });
});
