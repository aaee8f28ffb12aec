import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageTitleOverride, toast, useStickyCheckoutBarShown } from "../../core/frame";
import { LocaleProvider } from "../../core/i18n";
import { createStorefrontRpc, rpcQueryKey, RpcProvider, type ProductDetail } from "../../core/rpc";
import type { OrderIntent, OrderPlacement } from "../../orders";
import type { OrderForm } from "../../payments";
import { ProductPage } from "../ProductPage";
import { Markdown } from "./Markdown";
import { StickyCheckoutBar } from "../../shared/StickyCheckoutBar";

// Order placement stands behind its hook: a stand-in records the intents it is handed
// and offers the methods as plain buttons.
const placed = vi.hoisted(() => [] as OrderIntent[]);
vi.mock("../../orders/use-order-placement", async () => {
  const { useState } = await import("react");
  const { INITIAL_PAYMENT_METHOD } = await import("../../payments/payment-method");
  return {
    useOrderPlacement(form: OrderForm): Partial<OrderPlacement> {
      const [method, chooseMethod] = useState(INITIAL_PAYMENT_METHOD[form]);
      const [errorLine, showError] = useState("");
      return {
        form,
        method,
        chooseMethod,
        errorLine,
        showError,
        paymentSystem: "109",
        loading: false,
        blocked: false,
        submit: (intent) => void placed.push(intent),
        showComingSoon: () => {},
        supplierOrder: null,
      };
    },
  };
});
vi.mock("../../orders/PaymentMethodChooser", () => ({
  PaymentMethodChooser: ({ placement }: { placement: OrderPlacement }) =>
    (["balance", "wechat", "crypto"] as const).map((method) => (
      <button key={method} type="button" onClick={() => placement.chooseMethod(method)}>
        {method}
      </button>
    )),
}));

const socialDetail: ProductDetail = {
  kind: "social",
  title: "电报账号",
  titleEn: "Telegram account",
  category: "telegram",
  rate: 7,
  descriptionMd: "产品说明 <b>粗体</b>",
  subcategories: [
    {
      subcategory: "batch",
      labelZh: "批量号",
      sellPrice: 1.5,
      stock: 10,
      minOrderQty: 3,
      orderStep: 2,
      variants: [
        { externalId: "v1", labelZh: "美国", stock: 10, maxOrderableQty: 4, sourcingMode: "direct" },
      ],
    },
  ],
};

// Cached answers stay fresh for the test's length, so nothing goes to the network.
function renderPage(path: string, answers: Array<[procedure: string, input: unknown, data: unknown]> = []) {
  const rpc = createStorefrontRpc({ url: "http://127.0.0.1:9/rpc", payloadKey: "00".repeat(32) });
  for (const [procedure, input, data] of answers)
    rpc.queryClient.setQueryData(rpcQueryKey(procedure, input, "query"), data);
  const router = createMemoryRouter(
    [
      { path: "/orders/buy/:id", element: <ProductPage /> },
      { path: "/buy/:id", element: <ProductPage /> },
      { path: "/", element: <div data-page="home" /> },
    ],
    { initialEntries: [path] },
  );
  const view = render(
    <RpcProvider rpc={rpc}>
      <LocaleProvider>
        <RouterProvider router={router} />
      </LocaleProvider>
    </RpcProvider>,
  );
  return { ...view, router };
}

beforeEach(() => {
  placed.length = 0;
  vi.spyOn(toast, "error");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("choice of form", () => {
  it.each(["012", "12x", "x-12"])("shows not found for %s", async (id) => {
    renderPage(`/orders/buy/${id}`);
    expect(await screen.findByText("商品不存在或已下架")).toBeInTheDocument();
  });

  it("shows the older product's content beside its form and keeps its answer on the device", async () => {
    const answer = {
      item: { title: "旧商品", content: "**说明**", num: 5, price: 12.5, pay_type: "自动发货" },
    };
    renderPage("/buy/12", [
      ["unifiedProducts.baseProductDetail", "12", null],
      ["products.byId", 12, answer],
    ]);
    expect(await screen.findByText("说明")).toBeInTheDocument();
    expect(screen.getByText("¥12.5")).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem("morvik:products:detail:12")!)).toEqual(answer);
    expect(PageTitleOverride.get()).toBe("旧商品");
  });

  it("shows not found when the service knows neither form of the product", async () => {
    renderPage("/buy/d-7", [
      ["unifiedProducts.baseProductDetail", "d-7", null],
      ["products.byId", 7, { item: null }],
    ]);
    expect(await screen.findByText("商品不存在或已下架")).toBeInTheDocument();
  });
});

describe("base product form", () => {
  it("reports the first failed check only, in order, and hands over the intent", async () => {
    const user = userEvent.setup();
    const view = renderPage("/orders/buy/d-12", [
      ["unifiedProducts.baseProductDetail", "d-12", socialDetail],
    ]);
    await user.click(await screen.findByRole("button", { name: "crypto" }));
    const quantity = screen.getByRole("spinbutton");
    const submit = screen.getByRole("button", { name: "提交订单" });
    // An empty quantity still prices the minimum of three units.
    await user.clear(quantity);
    expect(screen.getByText("共 3 个")).toBeInTheDocument();

    await user.click(submit);
    await user.type(screen.getByRole("textbox"), "buyer@example.com");
    await user.type(quantity, "4");
    await user.click(submit);
    await user.clear(quantity);
    await user.type(quantity, "5");
    await user.click(submit);
    expect(vi.mocked(toast.error).mock.calls.map(([message]) => message)).toEqual([
      "请输入有效的邮箱",
      "数量需满足起订要求(最少 3 个,每 2 个递增)",
      "库存不足",
    ]);

    await user.clear(quantity);
    await user.type(quantity, "3");
    await user.click(submit);
    expect(placed).toEqual([
      {
        form: "base",
        productId: 12,
        quantity: 3,
        email: "buyer@example.com",
        productType: "batch",
        variantExternalId: "v1",
        logicalVariantId: undefined,
        sourcingMode: "direct",
        stock: 10,
        maxOrderableQty: 4,
        unitPrice: 1.5,
        rate: 7,
        locale: "zh",
      },
    ]);
    expect(localStorage.getItem("morvik:user:email")).toBe("buyer@example.com");
    expect(PageTitleOverride.get()).toBe("电报账号");
    view.unmount();
    expect(PageTitleOverride.get()).toBeNull();
  });

  it("shows prices in yuan at the product's rate while a fiat method is chosen", async () => {
    const user = userEvent.setup();
    renderPage("/orders/buy/d-12", [["unifiedProducts.baseProductDetail", "d-12", socialDetail]]);
    await user.click(await screen.findByRole("button", { name: "crypto" }));
    expect(screen.getByText("$4.50")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "wechat" }));
    expect(screen.getByText("¥31.50")).toBeInTheDocument();
    // Raw HTML in the description stays text.
    expect(screen.getByText(/<b>粗体<\/b>/)).toBeInTheDocument();
  });
});

describe("supplier product form", () => {
  it("writes refusals into its error line instead of a toast", async () => {
    const user = userEvent.setup();
    renderPage("/buy/a-3", [
      [
        "unifiedProducts.byId",
        { id: "a-3" },
        { item: { title: "Gmail", totalStock: 2, minPrice: 1 }, rate: 7 },
      ],
    ]);
    await user.type(await screen.findByRole("textbox"), "a@b.co");
    await user.clear(screen.getByRole("spinbutton"));
    await user.type(screen.getByRole("spinbutton"), "3");
    await user.click(screen.getByRole("button", { name: "提交订单" }));
    expect(screen.getByRole("alert")).toHaveTextContent("库存不足");
    expect(toast.error).not.toHaveBeenCalled();
    expect(screen.getByText("¥7.00")).toBeInTheDocument();
  });
});

describe("Markdown", () => {
  it("shows raw HTML as text and keeps only the allowed link schemes", () => {
    const { container } = render(
      <Markdown
        text={
          "<img src=x onerror=alert(1)> [a](javascript:alert(1)) [b](https://x.test/) [c](/rel) [d](mailto:a@b.co)"
        }
      />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain("<img src=x onerror=alert(1)>");
    expect([...container.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual([
      "",
      "https://x.test/",
      "/rel",
      "mailto:a@b.co",
    ]);
  });
});

describe("StickyCheckoutBar", () => {
  it("hides the tab bar while shown in the mobile app, and draws nothing elsewhere", async () => {
    const shown = { current: false };
    function Probe() {
      shown.current = useStickyCheckoutBarShown();
      return null;
    }
    render(<Probe />);
    const bar = <StickyCheckoutBar total="$1.00" submitLabel="Go" onSubmit={() => {}} />;

    const browser = render(bar);
    await act(async () => {});
    expect(shown.current).toBe(false);
    expect(screen.queryByRole("button", { name: "Go" })).toBeNull();
    browser.unmount();

    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Linux; Android 14) MorvikApp/1.0");
    const mobile = render(bar);
    await waitFor(() => expect(shown.current).toBe(true));
    expect(screen.getByRole("button", { name: "Go" })).toBeInTheDocument();
    mobile.unmount();
    expect(shown.current).toBe(false);
  });
});
