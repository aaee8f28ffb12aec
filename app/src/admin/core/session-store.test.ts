import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getJson, postJson } from "../../core/http";
import { PayloadTransformer } from "../../core/rpc";
import { answer, startTestServer, type TestServer } from "../../core/rpc/test-server";
import { serviceUrl } from "../../core/service-addresses";
import { stubFetch } from "../../testing/fetch-stub";
import { ADMIN_EMAIL_KEY, ADMIN_TOKEN_KEY, AdminLoginError, createAdminSession } from "./session-store";

const KEY_HEX = "3c".repeat(32);
const transformer = new PayloadTransformer(KEY_HEX);

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("admin session", () => {
  it("reads both keys once at creation", () => {
    localStorage.setItem(ADMIN_TOKEN_KEY, "t-0");
    localStorage.setItem(ADMIN_EMAIL_KEY, "ops@example.com");
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    expect(session.state.get()).toEqual({ token: "t-0", email: "ops@example.com", expired: false });
  });

  it("logs in by password: JSON body as typed, no authorization header, token and e-mail kept", async () => {
    const { requests } = stubFetch(() => Response.json({ token: "t-1", email: "ops@example.com" }));
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    await session.login("ops", " pass word ");

    const { url, init } = requests[0]!;
    expect(url).toBe(serviceUrl("/api/admin/login"));
    expect(init?.method).toBe("POST");
    expect(init?.headers).toEqual({ "Content-Type": "application/json" });
    expect(JSON.parse(String(init?.body))).toEqual({ username: "ops", password: " pass word " });
    expect(session.state.get()).toEqual({ token: "t-1", email: "ops@example.com", expired: false });
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBe("t-1");
    expect(localStorage.getItem(ADMIN_EMAIL_KEY)).toBe("ops@example.com");
  });

  it("logs in by code with e-mail and code; a reply without e-mail stores it empty", async () => {
    const { requests } = stubFetch(() => Response.json({ token: "t-2" }));
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    await session.loginWithCode("ops@example.com", "123456");
    expect(JSON.parse(String(requests[0]!.init?.body))).toEqual({
      email: "ops@example.com",
      code: "123456",
    });
    expect(session.state.get().email).toBe("");
    expect(localStorage.getItem(ADMIN_EMAIL_KEY)).toBe("");
  });

  it.each([
    [
      "a refusal with its text",
      () => Response.json({ error: "账号或密码错误" }, { status: 401 }),
      "账号或密码错误",
      true,
    ],
    ["a refusal without text", () => new Response("oops", { status: 500 }), "登录失败", false],
    ["an OK reply without token", () => Response.json({ email: "x@example.com" }), "登录失败", false],
    ["an unreadable body", () => new Response("<html>", { status: 200 }), "登录失败", false],
    [
      "a network failure",
      () => {
        throw new TypeError("Failed to fetch");
      },
      "登录失败",
      false,
    ],
  ])("fails on %s and stays signed out", async (_, reply, message, fromService) => {
    stubFetch(reply);
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    const failure = await session.login("ops", "pw").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AdminLoginError);
    expect(failure).toMatchObject({ message, fromService });
    expect(session.state.get().token).toBe("");
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
  });

  it("logs out: the service told, both keys removed, state emptied, the query cache cleared", () => {
    const { requests } = stubFetch();
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    session.adoptSession("t-3", "lark@example.com");
    session.rpc.queryClient.setQueryData(["orders"], { secret: 1 });
    session.logout();
    const { url, init } = requests[0]!;
    expect(url).toBe(serviceUrl("/api/admin/logout"));
    expect(init).toMatchObject({ method: "POST", keepalive: true });
    expect(new Headers(init?.headers).get("authorization")).toBe("Bearer t-3");
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
    expect(localStorage.getItem(ADMIN_EMAIL_KEY)).toBeNull();
    expect(session.state.get()).toEqual({ token: "", email: "", expired: false });
    expect(session.rpc.queryClient.getQueryData(["orders"])).toBeUndefined();
  });

  it("starts signed out when storage fails, and a login then lasts for the page", async () => {
    for (const method of ["getItem", "setItem", "removeItem"] as const) {
      vi.spyOn(Storage.prototype, method).mockImplementation(() => {
        throw new Error("denied");
      });
    }
    stubFetch(() => Response.json({ token: "t-4", email: "a@example.com" }));
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    expect(session.state.get().token).toBe("");
    await session.login("ops", "pw");
    expect(session.state.get().token).toBe("t-4");
    expect(session.requestToken()).toBe("t-4");
    expect(() => session.logout()).not.toThrow();
  });
});

describe("admin requests", () => {
  let server: TestServer;
  let unauthorized = false;

  beforeEach(async () => {
    unauthorized = false;
    server = await startTestServer((request) =>
      JSON.stringify(
        request.paths.map(() =>
          unauthorized
            ? answer.error(transformer, { message: "请先登录后台", code: -32001, data: {} })
            : answer.data(transformer, { overview: { todayCny: 1 } }),
        ),
      ),
    );
  });
  afterEach(() => server.close());

  const ask = (session: ReturnType<typeof createAdminSession>) =>
    session.rpc.queryClient.fetchQuery({
      queryKey: [["orders", "salesDashboard"], { input: { days: 7 } }],
      queryFn: () => session.rpc.client.link.call("query", "orders.salesDashboard", { days: 7 }),
      staleTime: 0,
    });

  it("sends the stored token as a bearer header, read afresh for every request, and none without one", async () => {
    const session = createAdminSession({ rpc: { url: server.url, payloadKey: KEY_HEX } });
    await ask(session);
    session.adoptSession("t-5", "ops@example.com");
    await ask(session);
    localStorage.setItem(ADMIN_TOKEN_KEY, "t-6");
    await ask(session);
    expect(server.requests.map((request) => request.headers.authorization)).toEqual([
      undefined,
      "Bearer t-5",
      "Bearer t-6",
    ]);
  });

  it("signs out with the expiry mark when the service refuses the token", async () => {
    const session = createAdminSession({ rpc: { url: server.url, payloadKey: KEY_HEX } });
    session.adoptSession("t-7", "ops@example.com");
    unauthorized = true;
    await expect(ask(session)).rejects.toThrow("请先登录后台");
    expect(session.state.get()).toEqual({ token: "", email: "", expired: true });
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
  });

  it("plain requests: the caller's headers plus the bearer header; a 401 signs out, except a supplier's own session", async () => {
    const { requests } = stubFetch(() => Response.json({ error: "unauthorized" }, { status: 401 }));
    const session = createAdminSession({ rpc: { payloadKey: KEY_HEX } });
    session.adoptSession("t-8", "ops@example.com");

    const reply = await postJson("/api/accsmarket/order", {}, {}, session.fetch);
    expect(reply).toMatchObject({ status: 401, body: { error: "unauthorized" } });
    const { url, init } = requests[0]!;
    expect(url).toBe(serviceUrl("/api/accsmarket/order"));
    const headers = new Headers(init?.headers);
    expect(headers.get("content-type")).toBe("application/json");
    expect(headers.get("authorization")).toBe("Bearer t-8");
    expect(session.state.get().token).toBe("t-8");

    await getJson("/api/admin/orders?page=1", undefined, session.fetch);
    expect(session.state.get()).toMatchObject({ token: "", expired: true });
  });
});
