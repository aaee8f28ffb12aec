import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AccountMenu } from "./AccountMenu";
import { AccountPage } from "./AccountPage";
import { useCustomer } from "./customer-provider";
import { LoginForm } from "./LoginForm";
import { CUSTOMER_CHANGED_EVENT, CUSTOMER_TOKEN_KEY } from "./session-token";
import { renderWithService, ServiceError, startTestService, type TestService } from "../testing/service";

let service: TestService;
const accounts: Record<string, { email: string; balance: number; hasPassword: boolean }> = {
  "tok-ann": { email: "ann@example.com", balance: 12.5, hasPassword: false },
  "tok-bob": { email: "bob@example.com", balance: 3, hasPassword: true },
};

beforeEach(async () => {
  localStorage.clear();
  service = await startTestService({
    "account.me": ({ sessionToken }: { sessionToken: string }) => {
      const account = accounts[sessionToken];
      if (!account) throw new ServiceError("登录已过期");
      return account;
    },
    "account.logout": () => null,
  });
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await service.close();
});

function Who() {
  const { email, balance, isLoggedIn, isLoading, token } = useCustomer();
  return (
    <output data-testid="who">
      {isLoading ? "loading" : isLoggedIn ? `${email} ${balance} ${token}` : "out"}
    </output>
  );
}

const who = () => screen.getByTestId("who");

describe("customer session", () => {
  it("opens the stored token's account once, and treats a refused token as logged out without retrying", async () => {
    localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-ann");
    renderWithService(service, <Who />);
    await waitFor(() => expect(who()).toHaveTextContent("ann@example.com 12.5 tok-ann"));
    expect(service.callsTo("account.me")).toEqual([{ sessionToken: "tok-ann" }]);

    cleanup();
    service.rpc.queryClient.clear();
    localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-expired");
    renderWithService(service, <Who />);
    await waitFor(() => expect(who()).toHaveTextContent("out"));
    expect(service.callsTo("account.me")).toHaveLength(2);
    expect(localStorage.getItem(CUSTOMER_TOKEN_KEY)).toBe("tok-expired");
  });

  it("follows logins and logouts made in another window", async () => {
    renderWithService(service, <Who />);
    await waitFor(() => expect(who()).toHaveTextContent("out"));
    await act(async () => {}); // the listeners attach after the first paint

    localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-bob");
    act(() =>
      window.dispatchEvent(new StorageEvent("storage", { key: CUSTOMER_TOKEN_KEY, newValue: "tok-bob" })),
    );
    await waitFor(() => expect(who()).toHaveTextContent("bob@example.com 3 tok-bob"));

    localStorage.removeItem(CUSTOMER_TOKEN_KEY);
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: CUSTOMER_TOKEN_KEY, newValue: null })));
    await waitFor(() => expect(who()).toHaveTextContent("out"));
  });

  it("logs out at once, telling the service without waiting for it", async () => {
    service.procedures["account.logout"] = () => new Promise(() => {});
    localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-ann");
    renderWithService(service, <AccountPage />);
    await userEvent.click(await screen.findByRole("button", { name: "退出登录" }));

    expect(localStorage.getItem(CUSTOMER_TOKEN_KEY)).toBeNull();
    expect(await screen.findByText("邮箱验证码登录")).toBeInTheDocument();
    await waitFor(() => expect(service.callsTo("account.logout")).toEqual([{ sessionToken: "tok-ann" }]));
  });
});

describe("LoginForm", () => {
  const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime });

  it("logs in by code: filtered code field, 60 s resend countdown, token stored and announced", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    service.procedures["account.requestLoginCode"] = ({ email }: { email: string }) => ({ email });
    service.procedures["account.verifyLoginCode"] = ({ code }: { code: string }) =>
      code === "1234"
        ? { token: "tok-ann", email: "ann@example.com" }
        : Promise.reject(new ServiceError("验证码错误"));
    const onSuccess = vi.fn();
    const announced = vi.fn();
    window.addEventListener(CUSTOMER_CHANGED_EVENT, announced);
    renderWithService(
      service,
      <>
        <LoginForm onSuccess={onSuccess} />
        <Who />
      </>,
    );
    const u = user();

    const send = await screen.findByRole("button", { name: "获取验证码" });
    await u.type(screen.getByPlaceholderText("请输入邮箱"), "ann@example");
    expect(send).toBeDisabled();
    await u.type(screen.getByPlaceholderText("请输入邮箱"), ".com{Enter}");

    expect(await screen.findByText("验证码已发送至 ann@example.com", { selector: "p" })).toBeInTheDocument();
    expect(service.callsTo("account.requestLoginCode")).toEqual([{ email: "ann@example.com", locale: "zh" }]);
    const resend = screen.getByRole("button", { name: "重新获取 (60s)" });
    expect(resend).toBeDisabled();

    const code = screen.getByPlaceholderText("请输入 6 位验证码");
    await u.type(code, "12a3");
    expect(code).toHaveValue("123");
    expect(screen.getByRole("button", { name: "登录" })).toBeDisabled();
    await u.type(code, "b9999");
    expect(code).toHaveValue("123999");

    await u.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByText("验证码错误")).toBeInTheDocument();
    expect(code).toHaveValue("123999");

    for (let second = 0; second < 59; second++) act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByRole("button", { name: "重新获取 (1s)" })).toBeDisabled();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByRole("button", { name: "重新获取" })).toBeEnabled();

    await u.clear(code);
    await u.type(code, "1234{Enter}");
    await waitFor(() => expect(onSuccess).toHaveBeenCalledWith("tok-ann", "ann@example.com"));
    expect(localStorage.getItem(CUSTOMER_TOKEN_KEY)).toBe("tok-ann");
    expect(announced).toHaveBeenCalledTimes(1);
    expect(await screen.findByText("登录成功")).toBeInTheDocument();
    await waitFor(() => expect(who()).toHaveTextContent("ann@example.com"));
    window.removeEventListener(CUSTOMER_CHANGED_EVENT, announced);
  });

  it("counts the tries left, offers no login once they are spent, and keeps a live code when the form comes back", async () => {
    service.procedures["account.requestLoginCode"] = ({ email }: { email: string }) => ({ email });
    service.procedures["account.verifyLoginCode"] = () =>
      Promise.reject(new ServiceError("验证码错误，请重新输入"));
    const first = renderWithService(service, <LoginForm />);
    await userEvent.type(await screen.findByPlaceholderText("请输入邮箱"), "ann@example.com{Enter}");
    const code = await screen.findByPlaceholderText("请输入 6 位验证码");
    await userEvent.type(code, "111111");
    await userEvent.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByText("还可尝试 4 次")).toBeInTheDocument();
    first.unmount();

    // Left and opened again: the code mailed a moment ago is still there to type in.
    renderWithService(service, <LoginForm />);
    expect(await screen.findByText("验证码已发送至 ann@example.com", { selector: "p" })).toBeInTheDocument();
    expect(screen.getByText("还可尝试 4 次")).toBeInTheDocument();
    await userEvent.type(screen.getByPlaceholderText("请输入 6 位验证码"), "222222");
    for (const left of [3, 2, 1, 0]) {
      await userEvent.click(screen.getByRole("button", { name: "登录" }));
      if (left > 0) expect(await screen.findByText(`还可尝试 ${left} 次`)).toBeInTheDocument();
    }
    expect(await screen.findByText("验证码错误次数过多，请重新获取验证码")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "登录" })).toBeNull();
    expect(service.callsTo("account.verifyLoginCode")).toHaveLength(5);
  });

  it("asks for the code mail in the interface language", async () => {
    localStorage.setItem("morvik:locale", "ja");
    service.procedures["account.requestLoginCode"] = ({ email }: { email: string }) => ({ email });
    renderWithService(service, <LoginForm />);
    const email = await screen.findByRole("textbox");
    await userEvent.type(email, "ann@example.com{Enter}");
    await waitFor(() =>
      expect(service.callsTo("account.requestLoginCode")).toEqual([
        { email: "ann@example.com", locale: "ja" },
      ]),
    );
  });

  it("resets a forgotten password: 8 characters at least, then logged in", async () => {
    service.procedures["account.requestPasswordReset"] = ({ email }: { email: string }) => ({ email });
    service.procedures["account.resetPassword"] = () => ({ token: "tok-bob", email: "bob@example.com" });
    renderWithService(service, <LoginForm />);

    await userEvent.click(await screen.findByRole("tab", { name: "密码登录" }));
    const password = screen.getByPlaceholderText("请输入密码");
    expect(password).toHaveAttribute("type", "password");
    await userEvent.click(screen.getByRole("button", { name: "显示密码" }));
    expect(password).toHaveAttribute("type", "text");
    expect(screen.getByRole("button", { name: "隐藏密码" })).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "忘记密码？" }));
    expect(screen.getByText("找回密码")).toBeInTheDocument();
    await userEvent.type(screen.getByPlaceholderText("请输入邮箱"), "bob@example.com");
    await userEvent.click(screen.getByRole("button", { name: "发送验证码" }));

    await userEvent.type(await screen.findByPlaceholderText("请输入 6 位验证码"), "5555");
    await userEvent.type(screen.getByPlaceholderText("设置新密码（至少 8 位）"), "seven77");
    const submit = screen.getByRole("button", { name: "重置并登录" });
    expect(submit).toBeDisabled();
    await userEvent.type(screen.getByPlaceholderText("设置新密码（至少 8 位）"), "7");
    await userEvent.click(submit);

    expect(await screen.findByText("密码已重置，已为你登录")).toBeInTheDocument();
    expect(service.callsTo("account.resetPassword")).toEqual([
      { email: "bob@example.com", code: "5555", newPassword: "seven777" },
    ]);
    expect(localStorage.getItem(CUSTOMER_TOKEN_KEY)).toBe("tok-bob");
  });
});

describe("AccountMenu", () => {
  it("offers login while logged out and, logged in, a panel with the balance and the account pages", async () => {
    renderWithService(service, <AccountMenu />);
    await userEvent.click(await screen.findByRole("button", { name: "登录" }));
    expect(await screen.findByRole("dialog", { name: "邮箱验证码登录" })).toBeInTheDocument();
    cleanup();

    localStorage.setItem(CUSTOMER_TOKEN_KEY, "tok-ann");
    renderWithService(service, <AccountMenu />);
    const pill = await screen.findByRole("button", { name: /\$12\.50/ });
    await userEvent.click(pill);
    expect(await screen.findByText("ann@example.com")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "充值" })).toHaveAttribute("href", "/account/recharge");
    expect(screen.getByRole("link", { name: "我的订单" })).toHaveAttribute("href", "/orders/search");

    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByText("ann@example.com")).toBeNull());

    await userEvent.click(pill);
    await userEvent.click(await screen.findByRole("link", { name: "余额流水" }));
    expect(screen.getByTestId("location")).toHaveTextContent("/account/ledger");
    await waitFor(() => expect(screen.queryByText("ann@example.com")).toBeNull());
  });
});
