import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PayOption } from "../core/rpc/procedures";
import { LedgerPage } from "./LedgerPage";
import { RechargePage } from "./RechargePage";
import { CUSTOMER_TOKEN_KEY } from "./session-token";
import { renderWithService, ServiceError, startTestService, type TestService } from "../testing/service";

const PAY_OPTIONS: PayOption[] = [
  { value: "usdttrc20", label: "USDT", network: "TRC20 · Tron", icon: "₮", minUsd: 13 },
  { value: "btc", label: "BTC", icon: "₿", minUsd: 5 },
];

let service: TestService;
beforeEach(async () => {
  localStorage.clear();
  localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-ann");
  service = await startTestService({
    "account.me": () => ({ email: "ann@example.com", balance: 12.5, hasPassword: true }),
    "nowpayments.payOptions": () => PAY_OPTIONS,
  });
  service.endpoints["/api/recharge/settle"] = () => ({ body: {} });
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await service.close();
});

describe("RechargePage", () => {
  it("refuses what is not an amount as typed, lights quick amounts and holds crypto to the currency's minimum", async () => {
    renderWithService(service, <RechargePage />, "/account/recharge");
    const amount = await screen.findByLabelText("充值金额（美元）");
    expect(amount).toHaveValue("50");
    expect(screen.getByRole("button", { name: "$50" })).toHaveAttribute("aria-pressed", "true");

    const submit = screen.getByRole("button", { name: "立即充值" });
    const refusals: [string, string][] = [
      ["-5", "请输入金额，例如 50 或 12.5（最多两位小数）"],
      ["1e9", "请输入金额，例如 50 或 12.5（最多两位小数）"],
      ["0", "充值金额需大于 0"],
    ];
    for (const [typed, message] of refusals) {
      await userEvent.clear(amount);
      await userEvent.type(amount, typed);
      expect(amount).toHaveValue(typed);
      expect(screen.getByRole("alert")).toHaveTextContent(message);
      expect(submit).toBeDisabled();
    }
    await userEvent.click(screen.getByRole("button", { name: "$100" }));
    expect(amount).toHaveValue("100");

    await userEvent.click(screen.getByRole("button", { name: /支付宝/ }));
    expect(await screen.findByText("即将上线", { selector: "[data-title]" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "微信支付" })).toHaveAttribute("aria-pressed", "true");

    await userEvent.click(screen.getByRole("button", { name: "数字货币" }));
    await userEvent.clear(amount);
    await userEvent.type(amount, "12.5");
    expect(await screen.findByRole("alert")).toHaveTextContent("所选币种最低充值 $13，请提高金额或更换币种");
    expect(screen.getByRole("button", { name: "立即充值" })).toBeDisabled();
    await userEvent.clear(amount);
    await userEvent.type(amount, "13");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("button", { name: "立即充值" })).toBeEnabled();
  });

  it("waits for a WeChat recharge until it is credited, without settle requests", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let credited = false;
    service.procedures["account.createRecharge"] = () => ({
      order_id: "R1",
      pay_method: "weixin",
      qrcode_url: `${service.origin}/qr.png`,
      amount_cny: 362.5,
    });
    service.procedures["account.rechargeStatus"] = () => ({ status: credited ? 1 : 0 });
    renderWithService(service, <RechargePage />, "/account/recharge");

    await userEvent.click(await screen.findByRole("button", { name: "立即充值" }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("¥362.50");
    expect(dialog).toHaveTextContent("等待支付到账…");
    expect(service.callsTo("account.createRecharge")).toEqual([
      { sessionToken: "tok-ann", amountUsd: 50, payMethod: "weixin" },
    ]);
    await waitFor(() =>
      expect(service.callsTo("account.rechargeStatus")).toEqual([{ sessionToken: "tok-ann", orderId: "R1" }]),
    );

    credited = true;
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(await screen.findByText("充值成功，余额已到账")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(service.callsTo("account.me")).toHaveLength(2));
    expect(service.plainRequests).toEqual([]);
  });

  it("settles a crypto recharge at once and every 3 s, and stops everything when the dialog closes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    service.procedures["account.createRecharge"] = () => ({
      order_id: "R2",
      pay_method: "nowpayments",
      pay_address: "TXaddr",
      pay_amount: 20.04,
    });
    service.procedures["account.rechargeStatus"] = () => ({ status: 0 });
    renderWithService(service, <RechargePage />, "/account/recharge");

    await userEvent.click(await screen.findByRole("button", { name: "数字货币" }));
    const amount = screen.getByLabelText("充值金额（美元）");
    await userEvent.clear(amount);
    await userEvent.type(amount, "20");
    await userEvent.click(screen.getByRole("button", { name: "立即充值" }));
    expect(await screen.findByRole("dialog")).toHaveTextContent("TXaddr");
    expect(service.callsTo("account.createRecharge")).toEqual([
      { sessionToken: "tok-ann", amountUsd: 20, payMethod: "nowpayments", payCurrency: "usdttrc20" },
    ]);
    const settle = { sessionToken: "tok-ann", orderId: "R2" };
    await waitFor(() => expect(service.callsTo("/api/recharge/settle")).toEqual([settle]));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    await waitFor(() => expect(service.callsTo("/api/recharge/settle")).toEqual([settle, settle]));

    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const statusCalls = service.callsTo("account.rechargeStatus").length;
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(service.plainRequests).toHaveLength(2);
    expect(service.callsTo("account.rechargeStatus")).toHaveLength(statusCalls);
  });

  it("shows the service's refusal and opens no dialog", async () => {
    service.procedures["account.createRecharge"] = () => {
      throw new ServiceError("充值通道维护中");
    };
    renderWithService(service, <RechargePage />, "/account/recharge");
    await userEvent.click(await screen.findByRole("button", { name: "立即充值" }));
    expect(await screen.findByText("充值通道维护中")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("LedgerPage", () => {
  it("labels and signs each movement and loads further pages on request", async () => {
    const at = new Date(Date.UTC(2025, 4, 1, 8, 30));
    service.procedures["account.ledger"] = ({ cursor }: { cursor?: string }) =>
      cursor === undefined
        ? {
            items: [
              { id: 1, type: "purchase", delta: -5, balanceAfter: 7.5, createdAt: at, memo: "Netflix" },
              { id: 2, type: "bonus", delta: 0, balanceAfter: 12.5, createdAt: at },
            ],
            nextCursor: "c2",
          }
        : {
            items: [{ id: 3, type: "recharge", delta: 20, balanceAfter: 32.5, createdAt: at }],
            nextCursor: null,
          };
    renderWithService(service, <LedgerPage />, "/account/ledger");

    expect(await screen.findByText("-$5.00")).toBeInTheDocument();
    expect(screen.getByText("消费")).toBeInTheDocument();
    expect(screen.getByText(/ · Netflix$/)).toBeInTheDocument();
    expect(screen.getByText("bonus")).toBeInTheDocument();
    expect(screen.getByText("+$0.00")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "加载更多" }));
    expect(await screen.findByText("+$20.00")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "加载更多" })).toBeNull();
    expect(service.callsTo("account.ledger")).toEqual([
      { sessionToken: "tok-ann", limit: 20, cursor: undefined },
      { sessionToken: "tok-ann", limit: 20, cursor: "c2" },
    ]);
  });

  it("says so when there are no movements", async () => {
    service.procedures["account.ledger"] = () => ({ items: [] });
    renderWithService(service, <LedgerPage />, "/account/ledger");
    expect(await screen.findByText("暂无流水记录")).toBeInTheDocument();
  });
});
