import { act, cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UnreadCounter } from "../shared/unread-counter";
import { AccountPage } from "./AccountPage";
import { SecurityPage } from "./SecurityPage";
import { CUSTOMER_TOKEN_KEY } from "./session-token";
import { renderWithService, startTestService, type TestService } from "../testing/service";

let service: TestService;
let account: { email: string; balance: number; hasPassword: boolean };

beforeEach(async () => {
  localStorage.clear();
  localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-ann");
  account = { email: "ann@example.com", balance: 12.5, hasPassword: false };
  service = await startTestService({ "account.me": () => account });
});
afterEach(async () => {
  cleanup();
  delete window.MorvikMobile;
  await service.close();
});

describe("AccountPage", () => {
  it("shows the balance and the four account tiles to a logged-in customer", async () => {
    renderWithService(service, <AccountPage />, "/account");
    expect(await screen.findByText("$12.50")).toBeInTheDocument();
    expect(screen.getByText("ann@example.com")).toBeInTheDocument();
    const targets = ["/account/recharge", "/account/ledger", "/account/security", "/orders/search"];
    for (const target of targets) expect(document.querySelector(`a[href="${target}"]`)).not.toBeNull();
  });

  it("in the mobile app, pulls down to refresh the account with one haptic pulse", async () => {
    const impact = vi.fn(() => Promise.resolve());
    window.MorvikMobile = { isNativePlatform: () => true, Plugins: { Haptics: { impact } } };
    renderWithService(service, <AccountPage />, "/account");
    expect(await screen.findByText("已登录")).toBeInTheDocument();
    await waitFor(() => expect(service.callsTo("account.me")).toHaveLength(1));

    const touch = (type: string, clientY?: number) =>
      act(() => {
        const event = new Event(type);
        Object.defineProperty(event, "touches", { value: clientY === undefined ? [] : [{ clientY }] });
        window.dispatchEvent(event);
      });
    touch("touchstart", 100);
    touch("touchmove", 150);
    expect(screen.getByTestId("pull-indicator")).toHaveTextContent("下拉刷新");
    touch("touchmove", 200);
    touch("touchmove", 260);
    expect(screen.getByTestId("pull-indicator")).toHaveTextContent("松手刷新");
    expect(screen.getByTestId("pull-content").style.transform).toBe("translateY(80px)");
    expect(impact).toHaveBeenCalledTimes(1);
    expect(impact).toHaveBeenCalledWith({ style: "MEDIUM" });

    touch("touchend");
    expect(screen.getByTestId("pull-indicator")).toHaveTextContent("正在刷新…");
    expect(screen.getByTestId("pull-content").style.transform).toBe("translateY(52px)");
    await waitFor(() => expect(service.callsTo("account.me")).toHaveLength(2));
    expect(await screen.findByText("已更新", {}, { timeout: 3000 })).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByTestId("pull-indicator")).toBeNull(), { timeout: 3000 });
  });

  it("in the mobile app, opens the support chat from its row, marked while replies are unread", async () => {
    window.MorvikMobile = { isNativePlatform: () => true };
    const toggled = vi.fn();
    window.addEventListener("morvik:toggle-support", toggled);
    renderWithService(service, <AccountPage />, "/account");
    const support = await screen.findByRole("button", { name: "联系客服" });
    expect(screen.queryByTestId("unread-dot")).toBeNull();
    act(() => UnreadCounter.set(2));
    expect(within(support).getByTestId("unread-dot")).toBeInTheDocument();
    act(() => UnreadCounter.set(0));
    await userEvent.click(support);
    expect(toggled).toHaveBeenCalledTimes(1);
    window.removeEventListener("morvik:toggle-support", toggled);
  });
});

describe("SecurityPage", () => {
  it("sets a first password, then offers to change it with the current one", async () => {
    service.procedures["account.setPassword"] = () => {
      account = { ...account, hasPassword: true };
      return null;
    };
    renderWithService(service, <SecurityPage />, "/account/security");
    expect(await screen.findByText("设置登录密码")).toBeInTheDocument();

    const newPassword = screen.getByPlaceholderText("设置新密码（至少 8 位）");
    const confirmation = screen.getByPlaceholderText("确认新密码");
    const save = screen.getByRole("button", { name: "保存" });
    await userEvent.type(newPassword, "abcdefg");
    await userEvent.type(confirmation, "abcdefgh");
    expect(save).toBeDisabled();
    await userEvent.type(newPassword, "h");
    await userEvent.clear(confirmation);
    await userEvent.type(confirmation, "abcdefgi");
    await userEvent.click(save);
    expect(await screen.findByText("两次输入的密码不一致")).toBeInTheDocument();
    expect(service.callsTo("account.setPassword")).toHaveLength(0);

    await userEvent.clear(confirmation);
    await userEvent.type(confirmation, "abcdefgh{Enter}");
    expect(await screen.findByText("密码已保存")).toBeInTheDocument();
    expect(service.callsTo("account.setPassword")).toEqual([
      { sessionToken: "tok-ann", newPassword: "abcdefgh" },
    ]);
    expect(await screen.findByText("修改登录密码")).toBeInTheDocument();
    const card = screen.getByText("修改登录密码").closest("section")!;
    for (const field of within(card).getAllByPlaceholderText(/密码/)) expect(field).toHaveValue("");
    expect(within(card).getByPlaceholderText("当前密码")).toBeInTheDocument();
  });

  it("shows the login card to a visitor", async () => {
    localStorage.clear();
    renderWithService(service, <SecurityPage />, "/account/security");
    expect(await screen.findByText("请先登录后查看")).toBeInTheDocument();
    expect(screen.getByText("← 返回账户")).toHaveAttribute("href", "/account");
  });
});
