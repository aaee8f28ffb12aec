import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { desktopSidebarCollapsed } from "../../core/frame/chrome";
import { ADMIN_GOTO_PANEL_EVENT, ADMIN_PANEL_EVENT } from "./panel-store";
import { ServiceError, startTestService, type TestService } from "../../testing/service";
import {
  renderConsole,
  resetShells,
  signIn,
  simulateDesktop,
  simulateMobile,
} from "./render-console.test-helper";
import { ADMIN_TOKEN_KEY } from "./session-store";

const root = document.documentElement;
const productsPanel = () => document.querySelector('section[data-panel="products"] h2');
// A panel that has a view of its own, once its chunk has loaded.
// A panel's chunk is transformed on its first import, which can take seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });
const panelView = (key: string) =>
  waitFor(() => expect(document.querySelector(`section.admin-panel[data-panel="${key}"]`)).not.toBeNull(), {
    timeout: 15_000,
  });

let service: TestService;

beforeEach(async () => {
  localStorage.clear();
  service = await startTestService();
});

afterEach(async () => {
  cleanup();
  vi.unstubAllGlobals();
  resetShells();
  desktopSidebarCollapsed.set(false);
  root.style.removeProperty("--desktop-sidebar-w");
  await service.close();
});

describe("web page", () => {
  it("shows header, menu and the products panel; signs out at once", async () => {
    signIn("t-1", "ops@example.com");
    renderConsole(service);
    const header = await screen.findByRole("banner");
    expect(header).toHaveTextContent("云栈铺 · 后台");
    expect(header).toHaveTextContent("ops@example.com");
    const menu = screen.getByRole("navigation", { name: "管理菜单" });
    expect(
      within(menu)
        .getAllByRole("button")
        .map((item) => item.textContent),
    ).toEqual([
      "📦商品管理",
      "📈销售大盘",
      "⚙️全局设置",
      "📊用量信息",
      "📝提示词",
      "🧩技能",
      "🐧桌宠系统",
      "🎧客服系统",
      "🛟售后",
      "🏷️供应商管理",
    ]);
    await waitFor(() => expect(productsPanel()).toHaveTextContent("商品管理"));

    fireEvent.click(within(header).getByRole("button", { name: "登出" }));
    expect(await screen.findByRole("button", { name: "登录" })).toBeInTheDocument();
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
    expect(service.plainRequests.map((request) => new URL(request.url).pathname)).toEqual([
      "/api/admin/logout",
    ]);
  });

  it("keeps one group open at a time and switches panels from the menu", async () => {
    signIn();
    renderConsole(service);
    const menu = await screen.findByRole("navigation", { name: "管理菜单" });
    const group = (name: RegExp) => within(menu).getByRole("button", { name });
    fireEvent.click(group(/客服系统/));
    fireEvent.click(within(menu).getByRole("button", { name: /客服 FAQ/ }));
    expect(within(menu).getByRole("button", { current: "page" })).toHaveTextContent("客服 FAQ");

    fireEvent.click(group(/供应商管理/));
    expect(group(/客服系统/)).toHaveAttribute("aria-expanded", "false");
    expect(within(menu).queryByRole("button", { name: /客服 FAQ/ })).toBeNull();
    fireEvent.click(within(menu).getByRole("button", { name: /NOVPROXY/ }));
    await panelView("novproxy");
    fireEvent.click(group(/供应商管理/));
    expect(group(/供应商管理/)).toHaveAttribute("aria-expanded", "false");
  });

  it("opens the panel the address names, with its group open, and follows a later address", async () => {
    signIn();
    const { router } = renderConsole(service, "/admin?p=reconcile");
    const menu = await screen.findByRole("navigation", { name: "管理菜单" });
    await panelView("reconcile");
    expect(within(menu).getByRole("button", { current: "page" })).toHaveTextContent("直连对账");
    await act(() => router.navigate("/admin?p=sales"));
    await panelView("sales");
    await act(() => router.navigate("/admin?p=unknown"));
    await panelView("sales");
  });

  it("changes panel on a goto event with a known key only", async () => {
    signIn();
    renderConsole(service);
    await screen.findByRole("navigation", { name: "管理菜单" });
    await act(
      async () => void window.dispatchEvent(new CustomEvent(ADMIN_GOTO_PANEL_EVENT, { detail: "nope" })),
    );
    await waitFor(() => expect(productsPanel()).toHaveTextContent("商品管理"));
    await act(
      async () =>
        void window.dispatchEvent(new CustomEvent(ADMIN_GOTO_PANEL_EVENT, { detail: "accsmarket" })),
    );
    await waitFor(() =>
      expect(document.querySelector('[data-panel="accsmarket"]')).toHaveTextContent("AccsMarket 供应商"),
    );
  });

  it("shows English console texts in ja", async () => {
    localStorage.setItem("morvik:locale", "ja");
    signIn();
    renderConsole(service);
    const menu = await screen.findByRole("navigation", { name: "Admin Menu" });
    expect(within(menu).getByRole("button", { current: "page" })).toHaveTextContent("Products");
    await waitFor(() => expect(productsPanel()).toHaveTextContent("Products"));
  });
});

describe("desktop client", () => {
  beforeEach(simulateDesktop);

  it("hides the sidebar while signed out", async () => {
    renderConsole(service);
    await screen.findByRole("button", { name: "登录" });
    await waitFor(() => expect(root.style.getPropertyValue("--desktop-sidebar-w")).toBe("0px"));
    expect(document.querySelector(".desktop-sidebar")).toBeNull();
  });

  it("carries the menu in the sidebar: home link, several groups open, panel changes by events", async () => {
    signIn();
    renderConsole(service, "/admin?p=categories");
    const home = await screen.findByRole("link", { name: "返回首页" });
    const sidebar = home.closest<HTMLElement>(".desktop-sidebar")!;
    expect(document.querySelector(".admin-sidebar")).toBeNull();
    expect(within(sidebar).getByRole("button", { current: "page" })).toHaveTextContent("分类管理");
    expect(within(sidebar).getByRole("button", { name: /供应商管理/ })).toHaveAttribute(
      "aria-expanded",
      "true",
    );

    const announced: unknown[] = [];
    const onPanel = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener(ADMIN_PANEL_EVENT, onPanel);
    fireEvent.click(within(sidebar).getByRole("button", { name: /客服系统/ }));
    fireEvent.click(within(sidebar).getByRole("button", { name: /第三方接入/ }));
    window.removeEventListener(ADMIN_PANEL_EVENT, onPanel);
    expect(announced).toEqual(["support-integration"]);
    expect(within(sidebar).getByRole("button", { name: /供应商管理/ })).toHaveAttribute(
      "aria-expanded",
      "true",
    );
    expect(within(sidebar).getByRole("button", { current: "page" })).toHaveTextContent("第三方接入");

    act(() => desktopSidebarCollapsed.set(true));
    expect(within(sidebar).getByRole("button", { name: "AccsMarket" })).not.toHaveTextContent("AccsMarket");
    expect(within(sidebar).queryByRole("button", { name: /客服系统/ })).toBeNull();
    expect(sidebar.querySelectorAll(".admin-sidebar-separator-short")).toHaveLength(3);
  });

  it.each([
    ["en", "Home"],
    ["ja", "ホームへ戻る"],
    ["ko", "홈으로"],
  ])("labels the home link in %s", async (locale, label) => {
    localStorage.setItem("morvik:locale", locale);
    signIn();
    renderConsole(service);
    expect(await screen.findByRole("link", { name: label })).toBeInTheDocument();
  });

  it("signs out from the account menu only after confirming", async () => {
    signIn("t-2", "desk@example.com");
    renderConsole(service);
    const trigger = await screen.findByRole("button", { name: /管理员/ });
    expect(trigger).toHaveTextContent("desk@example.com");

    fireEvent.click(trigger);
    fireEvent.click(await screen.findByRole("button", { name: "🚪 退出登录" }));
    const dialog = await screen.findByRole("dialog", { name: "确认退出登录?" });
    expect(dialog).toHaveTextContent("退出后需要重新登录才能进入后台。");
    fireEvent.click(within(dialog).getByRole("button", { name: "取消" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBe("t-2");

    fireEvent.click(trigger);
    fireEvent.click(await screen.findByRole("button", { name: "🚪 退出登录" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "退出登录" }));
    expect(await screen.findByRole("button", { name: "登录" })).toBeInTheDocument();
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
  });
});

describe("mobile client", () => {
  beforeEach(simulateMobile);

  const figure = (label: string) => screen.getByText(label).parentElement!;

  it("shows today's figures, then the sections; a row opens its panel and back returns", async () => {
    service.procedures["orders.salesDashboard"] = () => ({
      overview: { todayCny: 1234567.5, todayOrders: 42 },
    });
    service.procedures["customerService.adminListSessions"] = () => ({
      items: Array.from({ length: 150 }, (_, i) => ({ session_id: `s${i}`, status: "waiting_human" })),
    });
    service.procedures["orders.onlinePresence"] = () => ({ loggedIn: 2, anonymous: 3 });
    signIn();
    renderConsole(service);

    await waitFor(() => expect(figure("今日成交额")).toHaveTextContent("¥1,234,568"));
    expect(figure("今日订单")).toHaveTextContent("42");
    expect(figure("转人工待接")).toHaveTextContent("100+");
    expect(figure("转人工待接").querySelector("[data-tone]")).toHaveAttribute("data-tone", "warning");
    expect(figure("在线")).toHaveTextContent("5");
    expect(
      [...document.querySelectorAll(".admin-m-section-title")].map((title) => title.textContent),
    ).toEqual(["核心运营", "客服系统", "AI 与桌宠", "供应商管理", "系统"]);

    fireEvent.click(screen.getByRole("button", { name: /售后|订单管理/ }));
    expect(screen.getByRole("banner")).toHaveTextContent("订单管理");
    await panelView("aftersales");
    fireEvent.click(screen.getByRole("button", { name: "返回" }));
    expect(screen.getByText("今日成交额")).toBeInTheDocument();
  });

  it("counts figures that fail as 0, quietly", async () => {
    service.procedures["orders.salesDashboard"] = () => {
      throw new ServiceError("数据库繁忙");
    };
    signIn();
    renderConsole(service);
    await waitFor(() => expect(figure("今日成交额")).toHaveTextContent("¥0"));
    await waitFor(() => expect(figure("在线")).toHaveTextContent("0"));
    expect(figure("转人工待接")).toHaveTextContent("0");
    expect(screen.queryByText("数据库繁忙")).toBeNull();
  });

  it("signs out with a notice when the service refuses the token", async () => {
    service.procedures["orders.onlinePresence"] = () => {
      throw new ServiceError("UNAUTHORIZED", {}, -32001);
    };
    signIn();
    renderConsole(service);
    expect(await screen.findByRole("alert")).toHaveTextContent("登录已过期,请重新登录");
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
  });

  it("opens the panel named by the address, and switches views with the tab bar", async () => {
    signIn("t-3", "mia@example.com");
    const { router } = renderConsole(service, "/admin?p=novproxy");
    expect(await screen.findByRole("banner")).toHaveTextContent("NOVPROXY");
    const tabs = await screen.findByRole("navigation");

    fireEvent.click(await within(tabs).findByRole("button", { name: /客服/ }));
    expect(await within(tabs).findByRole("button", { current: "page" })).toHaveTextContent("客服");

    fireEvent.click(within(tabs).getByRole("button", { name: /我的/ }));
    expect(await screen.findByText("M")).toHaveClass("admin-m-avatar");
    expect(screen.getByText("mia@example.com")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /全局设置/ }));
    await waitFor(() => expect(document.querySelector(".settings-panel")).not.toBeNull());

    fireEvent.click(within(tabs).getByRole("button", { name: /我的/ }));
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBeNull();
  });

  it("leaves the console without signing out", async () => {
    signIn();
    const { router } = renderConsole(service);
    fireEvent.click(await screen.findByRole("button", { name: "退出后台" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(localStorage.getItem(ADMIN_TOKEN_KEY)).toBe("t-admin");
  });
});
