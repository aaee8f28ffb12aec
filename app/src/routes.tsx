import { lazy, Suspense } from "react";
import { createHashRouter, Navigate, type RouteObject } from "react-router";
import { accountPages } from "./account";
import { AppLayout } from "./app/layout";
import { HomePage, storefrontPages } from "./storefront";

// The console is its own module, fetched the first time "/admin" is entered.
const AdminEntry = lazy(() => import("./admin").then((module) => ({ default: module.AdminEntry })));

// Every page but the home page loads the first time it is entered (the router
// keeps the current page until then), and beforehand when the browser is idle
// or a link to it is pointed at.
// The orders feature (pages, placement, payment) is all on demand, so its
// index is only ever imported this way.
const orderPages = () => import("./orders");
const downloadPage = () => import("./core/update/DownloadPage");
const pageModules = [storefrontPages, orderPages, accountPages, downloadPage];

export const appRoutes: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      { index: true, element: <HomePage /> },
      { path: "categories", lazy: () => storefrontPages().then((m) => ({ Component: m.CategoriesPage })) },
      { path: "category/:slug", lazy: () => storefrontPages().then((m) => ({ Component: m.CategoryPage })) },
      { path: "orders/buy/:id", lazy: () => storefrontPages().then((m) => ({ Component: m.ProductPage })) },
      { path: "buy/:id", lazy: () => storefrontPages().then((m) => ({ Component: m.ProductPage })) },
      { path: "orders/search", lazy: () => orderPages().then((m) => ({ Component: m.OrderLookupPage })) },
      { path: "orders/detail", lazy: () => orderPages().then((m) => ({ Component: m.OrderDetailPage })) },
      { path: "account", lazy: () => accountPages().then((m) => ({ Component: m.AccountPage })) },
      { path: "account/recharge", lazy: () => accountPages().then((m) => ({ Component: m.RechargePage })) },
      { path: "account/security", lazy: () => accountPages().then((m) => ({ Component: m.SecurityPage })) },
      { path: "account/ledger", lazy: () => accountPages().then((m) => ({ Component: m.LedgerPage })) },
      { path: "download", lazy: () => downloadPage().then((m) => ({ Component: m.DownloadPage })) },
      { path: "orders", element: <Navigate to="/orders/search" replace /> },
      { path: "recharge", element: <Navigate to="/account/recharge" replace /> },
      // Unknown paths show the home page and keep their address.
      { path: "*", element: <HomePage /> },
    ],
  },
  {
    path: "/admin/*",
    element: (
      <Suspense fallback={<div style={{ padding: 24 }}>加载中…</div>}>
        <AdminEntry />
      </Suspense>
    ),
  },
];

/** Fetches every page's module; a failed fetch is tried again on entering the page. */
export function prefetchPages() {
  for (const load of pageModules) load().catch(() => {});
}

/** Prefetches the pages once the first screen is up and the browser idles, or a link is pointed at. */
export function prefetchPagesSoon() {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    document.removeEventListener("pointerover", onPoint);
    prefetchPages();
  };
  const onPoint = (event: PointerEvent) => {
    if (event.target instanceof Element && event.target.closest("a[href], button")) once();
  };
  document.addEventListener("pointerover", onPoint, { passive: true });
  if ("requestIdleCallback" in window) requestIdleCallback(once, { timeout: 4000 });
  else setTimeout(once, 2000);
}

/** Routing happens in the URL fragment: index.html#/route/path. */
export function createAppRouter() {
  return createHashRouter(appRoutes);
}
