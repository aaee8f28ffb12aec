import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { serviceUrl } from "../../core/service-addresses";
import { startTestService, type EndpointHandler, type TestService } from "../../testing/service";
import { LARK_POLL_MS } from "./login-flow";
import { renderConsole } from "./render-console.test-helper";
import { ADMIN_TOKEN_KEY } from "./session-store";

let service: TestService;

/** Answers the given plain endpoints; reads back what was sent to one of them. */
function stubEndpoints(endpoints: Record<string, EndpointHandler>) {
  service.endpoints = endpoints;
  return {
    to: (path: string) =>
      service.plainRequests
        .filter((request) => new URL(request.url).pathname === path)
        .map(({ init }) => ({ body: JSON.parse(String(init?.body)), headers: new Headers(init?.headers) })),
  };
}

/** Lets pending replies and renders settle under fake timers. */
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

const type = (label: string | RegExp, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

async function showLogin() {
  renderConsole(service);
  await screen.findByRole("button", { name: "登录" });
}

beforeEach(async () => {
  localStorage.clear();
  service = await startTestService();
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  await service.close();
});

describe("password login", () => {
  it("needs a non-blank account and a password; sends the account trimmed and the password as typed", async () => {
    const endpoints = stubEndpoints({
      "/api/admin/login": () => ({ body: { token: "t-1", email: "ops@example.com" } }),
    });
    await showLogin();
    const submit = screen.getByRole("button", { name: "登录" });
    type("账号", "   ");
    type("密码", "secret");
    expect(submit).toBeDisabled();
    type("账号", " ops ");
    type("密码", " ");
    expect(submit).toBeEnabled();
    type("密码", " pass ");

    fireEvent.keyDown(screen.getByLabelText("密码"), { key: "Enter" });
    expect(await screen.findByRole("button", { name: "登出" })).toBeInTheDocument();
    expect(endpoints.to("/api/admin/login")[0]?.body).toEqual({ username: "ops", password: " pass " });
    expect(endpoints.to("/api/admin/login")[0]?.headers.has("authorization")).toBe(false);
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBe("t-1");
  });

  it.each([
    ["the service's text", () => ({ status: 401, body: { error: "账号或密码错误" } }), "账号或密码错误"],
    ["the fixed text without one", () => ({ status: 502, body: "" }), "登录失败"],
  ])("shows %s on failure and keeps what was typed", async (_, reply, message) => {
    stubEndpoints({ "/api/admin/login": reply });
    await showLogin();
    type("账号", "ops");
    type("密码", "wrong");
    fireEvent.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.getByLabelText("账号")).toHaveValue("ops");
    expect(screen.getByLabelText("密码")).toHaveValue("wrong");
  });
});

describe("code login", () => {
  it("sends one code per cool-down, counts down from 60 s and allows another at 0", async () => {
    const endpoints = stubEndpoints({
      "/api/admin/send-code": () => ({ body: { ok: true } }),
      "/api/admin/login": () => ({ body: { token: "t-2", email: "ops@example.com" } }),
    });
    await showLogin();
    fireEvent.click(screen.getByRole("tab", { name: "邮箱验证码" }));
    const send = screen.getByRole("button", { name: "获取验证码" });
    expect(send).toBeDisabled();
    type("管理员邮箱", "  ops@example.com ");

    vi.useFakeTimers();
    fireEvent.click(send);
    fireEvent.click(send);
    await settle();
    expect(screen.getByRole("status")).toHaveTextContent("验证码已发送(如未收到请检查垃圾箱)");
    expect(send).toHaveTextContent("60s");
    expect(send).toBeDisabled();
    fireEvent.click(send);
    await tick(1000);
    expect(send).toHaveTextContent("59s");
    await tick(59_000);
    expect(send).toHaveTextContent("获取验证码");
    expect(send).toBeEnabled();
    expect(endpoints.to("/api/admin/send-code").map((request) => request.body)).toEqual([
      { email: "ops@example.com", locale: "zh" },
    ]);

    type("验证码", " 123456 ");
    fireEvent.keyDown(screen.getByLabelText("验证码"), { key: "Enter" });
    await settle();
    expect(endpoints.to("/api/admin/login")[0]?.body).toEqual({ email: "ops@example.com", code: "123456" });
    expect(screen.getByRole("button", { name: "登出" })).toBeInTheDocument();
  });

  it.each([
    ["the service's text", () => ({ status: 403, body: { error: "不是管理员邮箱" } }), "不是管理员邮箱"],
    ["the fixed text without one", () => ({ status: 500, body: "" }), "发送失败"],
  ])("shows %s when sending fails; switching modes clears it", async (_, reply, message) => {
    stubEndpoints({ "/api/admin/send-code": reply });
    await showLogin();
    fireEvent.click(screen.getByRole("tab", { name: "邮箱验证码" }));
    type("管理员邮箱", "x@example.com");
    fireEvent.click(screen.getByRole("button", { name: "获取验证码" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.getByRole("button", { name: "获取验证码" })).toBeEnabled();
    fireEvent.click(screen.getByRole("tab", { name: "账号密码" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("Lark sign-in", () => {
  let opened: string[];

  beforeEach(() => {
    opened = [];
    vi.spyOn(window, "open").mockImplementation((url) => {
      opened.push(String(url));
      return null;
    });
  });

  const stateOf = (url: string) => {
    const callback = new URL(url).searchParams.get("callbackUrl") ?? "";
    expect(callback).toMatch(/^\/api\/admin\/lark-handoff\?state=/);
    return callback.slice(callback.indexOf("=") + 1);
  };

  async function startLark(tokenAfterPolls: number) {
    let polls = 0;
    const endpoints = stubEndpoints({
      "/api/admin/lark-token": () => {
        polls += 1;
        if (polls === 1) throw new TypeError("Failed to fetch");
        return { body: polls >= tokenAfterPolls ? { token: "t-lark", email: "lark@example.com" } : {} };
      },
    });
    await showLogin();
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole("button", { name: "用飞书登录" }));
    return endpoints;
  }

  it("opens the sign-in page, polls every 2 s with its state and adopts the token", async () => {
    const endpoints = await startLark(3);
    expect(opened).toHaveLength(1);
    expect(opened[0]).toMatch(new RegExp(`^${serviceUrl("/api/auth/lark/login")}\\?callbackUrl=`));
    expect(screen.getByRole("status")).toHaveTextContent("等待飞书授权中…请在打开的页面完成确认");

    await tick(LARK_POLL_MS - 1);
    expect(endpoints.to("/api/admin/lark-token")).toHaveLength(0);
    await tick(1);
    await tick(2 * LARK_POLL_MS);
    expect(endpoints.to("/api/admin/lark-token").map((request) => request.body)).toEqual([
      { state: stateOf(opened[0]!) },
      { state: stateOf(opened[0]!) },
      { state: stateOf(opened[0]!) },
    ]);
    expect(screen.getByRole("button", { name: "登出" })).toBeInTheDocument();
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBe("t-lark");
    await tick(10 * LARK_POLL_MS);
    expect(endpoints.to("/api/admin/lark-token")).toHaveLength(3);
  });

  it("gives up at the first tick after 120 s: a token ready later is not adopted", async () => {
    const endpoints = await startLark(62);
    await tick(120_000);
    expect(endpoints.to("/api/admin/lark-token")).toHaveLength(60);
    await tick(LARK_POLL_MS);
    expect(screen.getByRole("alert")).toHaveTextContent("飞书登录超时,请重试");
    await tick(10 * LARK_POLL_MS);
    expect(endpoints.to("/api/admin/lark-token")).toHaveLength(60);
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
    expect(screen.getByRole("button", { name: "用飞书登录" })).toBeInTheDocument();
  });

  it("stops polling at once on cancel", async () => {
    const endpoints = await startLark(5);
    await tick(LARK_POLL_MS);
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    await tick(10 * LARK_POLL_MS);
    expect(endpoints.to("/api/admin/lark-token")).toHaveLength(1);
    expect(screen.queryByRole("status")).toBeNull();
  });
});
