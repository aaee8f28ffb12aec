import { describe, expect, it, vi } from "vitest";
import {
  ADMIN_GOTO_PANEL_EVENT,
  ADMIN_PANEL_EVENT,
  createPanelStore,
  selectedTab,
  type PanelTabs,
} from "./panel-store";
import {
  groupOf,
  MENU_GROUPS,
  MOBILE_SECTIONS,
  PANEL_KEYS,
  panelFromQuery,
  TOP_LEVEL_PANELS,
  withGroupOf,
} from "./panels";

const PRODUCT_TABS: PanelTabs = { panel: "products", allowed: ["all", "add", "search"], defaultTab: "all" };

function announced(events: EventTarget) {
  const keys: unknown[] = [];
  events.addEventListener(ADMIN_PANEL_EVENT, (event) => keys.push((event as CustomEvent).detail));
  return keys;
}

describe("panel store", () => {
  it("starts at products, or at the panel the address named", () => {
    expect(createPanelStore(undefined, new EventTarget()).get()).toMatchObject({
      panel: "products",
      tab: null,
      restoredFrom: "default",
    });
    expect(createPanelStore("sales", new EventTarget()).get()).toMatchObject({
      panel: "sales",
      restoredFrom: "url",
    });
  });

  it("keeps the tab when the shown panel is selected again, resets it for another, and announces every selection", () => {
    const events = new EventTarget();
    const keys = announced(events);
    const store = createPanelStore(undefined, events);
    store.setTab(PRODUCT_TABS, "search");
    store.setPanel("products");
    expect(store.get().tab).toBe("search");
    store.setPanel("sales");
    expect(store.get()).toMatchObject({ panel: "sales", tab: null });
    expect(keys).toEqual(["products", "sales"]);
  });

  it.each([
    ["an allowed tab is stored", "add", "add", "add"],
    ["the default is stored as none", "all", null, "all"],
    ["a tab outside the list is ignored", "bogus", "add", "add"],
  ])("%s", (_, tab, stored, shown) => {
    const store = createPanelStore(undefined, new EventTarget());
    store.setTab(PRODUCT_TABS, "add");
    store.setTab(PRODUCT_TABS, tab);
    expect(store.get().tab).toBe(stored);
    expect(selectedTab(store.get(), PRODUCT_TABS)).toBe(shown);
  });

  it("shows a panel's default tab while another panel is current", () => {
    const store = createPanelStore(undefined, new EventTarget());
    store.setTab(PRODUCT_TABS, "add");
    const accsTabs: PanelTabs = {
      panel: "accsmarket",
      allowed: ["products", "orders"],
      defaultTab: "products",
    };
    expect(selectedTab(store.get(), accsTabs)).toBe("products");
    store.setTab(accsTabs, "orders");
    expect(store.get().tab).toBe("add");
  });

  it("focuses a category: the category panel with no tab, until the focus is cleared", () => {
    const events = new EventTarget();
    const keys = announced(events);
    const store = createPanelStore("categories", events);
    store.setTab({ panel: "categories", allowed: ["tree", "variants"], defaultTab: "tree" }, "variants");
    store.focusCategory({ categoryCode: "gmail", subcategoryCode: "aged" });
    expect(store.get()).toMatchObject({
      panel: "categories",
      tab: null,
      categoryFocus: { categoryCode: "gmail", subcategoryCode: "aged" },
    });
    expect(keys).toEqual(["categories"]);
    store.clearCategoryFocus();
    expect(store.get().categoryFocus).toBeNull();
  });

  it("follows goto events that name a panel and ignores others, until it stops listening", () => {
    const events = new EventTarget();
    const store = createPanelStore(undefined, events);
    const stop = store.listen();
    const goto = (detail: unknown) =>
      events.dispatchEvent(new CustomEvent(ADMIN_GOTO_PANEL_EVENT, { detail }));
    goto("reconcile");
    expect(store.get().panel).toBe("reconcile");
    for (const detail of ["nope", 3, null, undefined]) goto(detail);
    expect(store.get().panel).toBe("reconcile");
    stop();
    goto("sales");
    expect(store.get().panel).toBe("reconcile");
  });

  it("listens on the window by default", () => {
    const store = createPanelStore();
    const stop = store.listen();
    const onPanel = vi.fn();
    window.addEventListener(ADMIN_PANEL_EVENT, onPanel);
    window.dispatchEvent(new CustomEvent(ADMIN_GOTO_PANEL_EVENT, { detail: "resend" }));
    expect(store.get().panel).toBe("resend");
    expect(onPanel).toHaveBeenCalledOnce();
    window.removeEventListener(ADMIN_PANEL_EVENT, onPanel);
    stop();
  });
});

describe("panels and menu", () => {
  it("places every panel exactly once in the menu and once in the mobile overview", () => {
    const inMenu = [...TOP_LEVEL_PANELS, ...MENU_GROUPS.flatMap((group) => group.panels)];
    expect(inMenu).toEqual([...PANEL_KEYS]);
    const inOverview = MOBILE_SECTIONS.flatMap((section) => section.rows.map((row) => row.panel));
    expect([...inOverview].sort()).toEqual([...PANEL_KEYS].sort());
  });

  it.each([
    ["?p=sales", "sales"],
    ["?x=1&p=support-faq", "support-faq"],
    ["?p=nope", undefined],
    ["", undefined],
  ])("reads the panel of the address %j", (search, panel) => {
    expect(panelFromQuery(search)).toBe(panel);
  });

  it("opens the group of a highlighted panel and keeps groups open when the highlight moves on", () => {
    let open = withGroupOf(new Set(), "categories");
    expect([...open]).toEqual(["supplier"]);
    open = withGroupOf(open, "support-faq");
    open = withGroupOf(open, "sales");
    expect([...open]).toEqual(["supplier", "support"]);
    expect(groupOf("aftersales")).toBe("aftersales");
  });
});
