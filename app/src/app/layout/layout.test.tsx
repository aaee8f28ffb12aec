import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { desktopSidebarCollapsed } from "../../core/frame/chrome";
import { PageTitleOverride } from "../../core/frame/page-title-override";
import { raiseStickyCheckoutBar } from "../../core/frame/sticky-checkout-bar";
import { DRAG_REGION_ATTRIBUTE } from "../../core/native-shell";
import { UpdateState } from "../../core/update/update-state";
import { renderFrame, shownPage, stubService } from "../../testing/frame";

// Stands in for the support chat so that its presence can be seen.
vi.mock("../../support/SupportChat", () => ({ SupportChat: () => <aside data-testid="support-chat" /> }));

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  stubService();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.MorvikMobile;
  delete window.__MORVIK__;
  desktopSidebarCollapsed.set(false);
  PageTitleOverride.clear();
  UpdateState.reset();
  root.style.removeProperty("--desktop-sidebar-w");
});

describe("runtime configuration", () => {
  it.each([
    ["switched off", () => Response.json({ customerServiceEnabled: false }), false],
    ["switched on", () => Response.json({ customerServiceEnabled: true }), true],
    ["not a boolean", () => Response.json({ customerServiceEnabled: "no" }), true],
    ["failing", () => new Response("down", { status: 500 }), true],
  ])("support chat when %s", async (_, answer, shown) => {
    const fetchMock = stubService(answer);
    renderFrame("/");
    await waitFor(() =>
      expect(fetchMock).toHaveBeenCalledWith(
        expect.stringMatching(/\/api\/public\/runtime-config$/),
        undefined,
      ),
    );
    await waitFor(() => expect(screen.queryByTestId("support-chat") !== null).toBe(shown));
  });
});

describe("in a plain browser", () => {
  it("draws no chrome and ignores the admin key chord", async () => {
    const { router } = renderFrame("/");
    await waitFor(() => expect(shownPage()).toBe("home"));
    fireEvent.keyDown(window, { key: "A", ctrlKey: true, shiftKey: true, altKey: true });
    expect(router.state.location.pathname).toBe("/");
    expect(document.querySelector("header, nav")).toBeNull();
  });
});

describe("mobile app", () => {
  beforeEach(() => {
    window.MorvikMobile = { isNativePlatform: () => true };
  });

  it("leaves the home page headerless and marks the current tab", async () => {
    renderFrame("/");
    const tabs = await screen.findByRole("navigation", { name: "主导航" });
    expect(within(tabs).getByRole("link", { current: "page" })).toHaveTextContent("首页");
    expect(screen.queryByRole("banner")).toBeNull();
    expect(root).toHaveAttribute("data-app-headerless");
  });

  it("titles the purchase page by the route it was reached through", async () => {
    PageTitleOverride.set("Gmail 老号");
    renderFrame("/orders/buy/7");
    expect(await screen.findByRole("heading", { level: 1 })).toHaveTextContent("Gmail 老号");
    expect(screen.getByRole("button", { name: /返回|appHeader\.back/ })).toBeInTheDocument();
    expect(root).not.toHaveAttribute("data-app-headerless");
    cleanup();

    renderFrame("/buy/7");
    expect(await screen.findByRole("heading", { level: 1 })).toHaveTextContent("云栈铺");
  });

  it("goes home from the back button when there is no history", async () => {
    const { router } = renderFrame("/account/ledger");
    fireEvent.click(await screen.findByRole("button", { name: /返回|appHeader\.back/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
  });

  it("hides the tab bar while a sticky checkout bar is shown", async () => {
    renderFrame("/orders/search");
    await screen.findByRole("navigation", { name: "主导航" });
    let lower = () => {};
    act(() => {
      lower = raiseStickyCheckoutBar();
    });
    expect(screen.queryByRole("navigation")).toBeNull();
    act(() => lower());
    expect(screen.getByRole("navigation", { name: "主导航" })).toBeInTheDocument();
  });

  it("puts a red dot on the account tab while an update is available", async () => {
    renderFrame("/");
    const account = await screen.findByRole("link", { name: /我的/ });
    expect(account.querySelector(".mobile-tab-dot")).toBeNull();
    act(() => UpdateState.update({ updateAvailable: true }));
    expect(account.querySelector(".mobile-tab-dot")).not.toBeNull();
  });

  it("opens the console with the key chord", async () => {
    const { router } = renderFrame("/categories");
    await screen.findByRole("navigation", { name: "主导航" });
    fireEvent.keyDown(window, { key: "a", ctrlKey: true, shiftKey: true, altKey: true });
    await waitFor(() => expect(router.state.location.pathname).toBe("/admin"));
  });
});

describe("desktop app", () => {
  const shellWindow = {
    minimize: vi.fn(async () => {}),
    toggleMaximize: vi.fn(async () => {}),
    close: vi.fn(async () => {}),
    startDragging: vi.fn(async () => {}),
    isMaximized: vi.fn(async () => true),
  };

  beforeEach(() => {
    vi.clearAllMocks();
    window.__MORVIK__ = { window: shellWindow };
  });

  it("draws a title bar that is the drag region, asks the window state once and drives the window", async () => {
    renderFrame("/");
    const bar = await screen.findByRole("banner");
    expect(bar).toHaveAttribute(DRAG_REGION_ATTRIBUTE);
    for (const button of within(bar).getAllByRole("button"))
      expect(button).not.toHaveAttribute(DRAG_REGION_ATTRIBUTE);
    await waitFor(() => expect(shellWindow.isMaximized).toHaveBeenCalled());

    fireEvent.click(within(bar).getByRole("button", { name: "最小化" }));
    fireEvent.click(within(bar).getByRole("button", { name: "最大化" }));
    fireEvent.click(within(bar).getByRole("button", { name: "关闭" }));
    expect(shellWindow.minimize).toHaveBeenCalledOnce();
    expect(shellWindow.toggleMaximize).toHaveBeenCalledOnce();
    expect(shellWindow.close).toHaveBeenCalledOnce();
  });

  it("collapses the sidebar to 56px and marks the current item", async () => {
    renderFrame("/account/recharge");
    await waitFor(() => expect(root.style.getPropertyValue("--desktop-sidebar-w")).toBe("180px"));
    expect(screen.getByRole("link", { current: "page" })).toHaveTextContent("充值");

    fireEvent.click(screen.getByRole("button", { name: "折叠菜单" }));
    expect(root.style.getPropertyValue("--desktop-sidebar-w")).toBe("56px");
    expect(screen.getByRole("button", { name: "展开菜单" })).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "首页" })).toHaveAttribute("title", "首页");
  });

  it("switches the language from the menu, which closes on Escape", async () => {
    renderFrame("/");
    const menuButton = await screen.findByRole("button", { name: "中文" });
    fireEvent.click(menuButton);
    expect(screen.getByRole("menu")).toBeInTheDocument();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(menuButton);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "English" }));
    expect(await screen.findByRole("button", { name: "Minimize" })).toBeInTheDocument();
    expect(screen.getByText("Zentro")).toBeInTheDocument();
  });

  it("cycles the theme system → light → dark → system", async () => {
    renderFrame("/");
    const button = await screen.findByRole("button", { name: /自动/ });
    fireEvent.click(button);
    expect(localStorage.getItem("morvik:theme")).toBe("light");
    fireEvent.click(button);
    expect(localStorage.getItem("morvik:theme")).toBe("dark");
    fireEvent.click(button);
    expect(localStorage.getItem("morvik:theme")).toBeNull();
    expect(button).toHaveTextContent("自动");
  });

  it("opens the console when the home page is pulled down far enough with the mouse", async () => {
    const { router } = renderFrame("/");
    await screen.findByRole("banner");
    const content = document.querySelector<HTMLElement>(".site-main")!;
    const drag = (distance: number) => {
      fireEvent.mouseDown(content, { button: 0, clientY: 100 });
      fireEvent.mouseMove(window, { clientY: 100 + distance });
    };
    // The gesture loads after the page: it is there once a drag shows the indicator.
    await waitFor(() => {
      drag(50);
      expect(document.querySelector(".admin-pull-indicator")).not.toBeNull();
    });
    fireEvent.mouseUp(window);
    drag(180);
    fireEvent.mouseUp(window);
    expect(router.state.location.pathname).toBe("/");
    drag(200);
    fireEvent.mouseUp(window);
    await waitFor(() => expect(router.state.location.pathname).toBe("/admin"));
  });

  it("toggles the support chat from the sidebar even when the chat is switched off", async () => {
    stubService(() => Response.json({ customerServiceEnabled: false }));
    const toggled = vi.fn();
    window.addEventListener("morvik:toggle-support", toggled);
    renderFrame("/");
    fireEvent.click(await screen.findByRole("button", { name: "客服" }));
    expect(toggled).toHaveBeenCalledOnce();
    window.removeEventListener("morvik:toggle-support", toggled);
  });

  it("gives the signed-out console the whole window", async () => {
    renderFrame("/admin");
    await waitFor(() => expect(shownPage()).toBe("admin"));
    await screen.findByRole("banner");
    expect(root.style.getPropertyValue("--desktop-sidebar-w")).toBe("0px");
    expect(screen.queryByRole("link", { name: "首页" })).toBeNull();
  });
});
