import type { ThemeChoice } from "../theme";
import { createStore } from "./store";

/** The path equals the target or lies below it; "/" only matches itself. */
export function isPathWithin(path: string, target: string): boolean {
  if (target === "/") return path === "/";
  return path === target || path.startsWith(`${target}/`);
}

export const isSidebarItemCurrent = isPathWithin;

export type AppTab = "home" | "categories" | "orders" | "account";

export const APP_TABS: readonly { tab: AppTab; target: string; alsoCurrentWithin: readonly string[] }[] = [
  { tab: "home", target: "/", alsoCurrentWithin: [] },
  { tab: "categories", target: "/categories", alsoCurrentWithin: ["/category"] },
  { tab: "orders", target: "/orders/search", alsoCurrentWithin: ["/orders/detail"] },
  { tab: "account", target: "/account", alsoCurrentWithin: [] },
];

export function currentAppTab(path: string): AppTab | undefined {
  return APP_TABS.find(({ target, alsoCurrentWithin }) =>
    [target, ...alsoCurrentWithin].some((prefix) => isPathWithin(path, prefix)),
  )?.tab;
}

export type AppHeaderKey =
  | "account"
  | "recharge"
  | "ledger"
  | "security"
  | "categories"
  | "buy"
  | "orderDetail"
  | "orders"
  | "download"
  | "login";

/** What the mobile header shows: a text of the `appHeader` table, the page's own title, or the brand. */
export type MobileHeaderTitle = { key: AppHeaderKey } | { text: string } | { brand: true };

const HEADER_TITLES: readonly [(path: string) => boolean, AppHeaderKey][] = [
  [(path) => path === "/account", "account"],
  [(path) => path.startsWith("/account/recharge"), "recharge"],
  [(path) => path.startsWith("/account/ledger"), "ledger"],
  [(path) => path.startsWith("/account/security"), "security"],
  [(path) => path.startsWith("/categories") || path.startsWith("/category"), "categories"],
  [(path) => path.startsWith("/orders/buy"), "buy"],
  [(path) => path.startsWith("/orders/detail"), "orderDetail"],
  [(path) => path.startsWith("/orders"), "orders"],
  [(path) => path.startsWith("/download"), "download"],
  [(path) => path.startsWith("/login"), "login"],
];

export function mobileHeaderTitle(path: string, titleOverride: string | null): MobileHeaderTitle {
  const key = HEADER_TITLES.find(([matches]) => matches(path))?.[1];
  if (!key) return { brand: true };
  if (key === "buy" && titleOverride) return { text: titleOverride };
  return { key };
}

const MOBILE_ROOT_PAGES = new Set(["/categories", "/orders/search", "/account"]);

/** Root pages show their title alone; all others get a back button. */
export function isMobileRootPage(path: string): boolean {
  return MOBILE_ROOT_PAGES.has(path);
}

export const SIDEBAR_WIDTH = { expanded: "180px", collapsed: "56px", hidden: "0px" } as const;

/** Not kept across restarts; shared by the storefront frame and the console. */
export const desktopSidebarCollapsed = createStore(false);

export function desktopSidebarWidth(collapsed: boolean, hidden: boolean): string {
  if (hidden) return SIDEBAR_WIDTH.hidden;
  return collapsed ? SIDEBAR_WIDTH.collapsed : SIDEBAR_WIDTH.expanded;
}

/** The sidebar's theme button cycles system → light → dark → system. */
export function nextThemeChoice(choice: ThemeChoice | undefined): ThemeChoice {
  if (choice === "light") return "dark";
  if (choice === "dark") return "system";
  return "light";
}

/** Answered by the support chat, which opens or closes its panel. */
export const TOGGLE_SUPPORT_EVENT = "morvik:toggle-support";
