import { lazy, Suspense } from "react";
import { createHashRouter, Navigate, type RouteObject } from "react-router";
import { AccountPage, LedgerPage, RechargePage, SecurityPage } from "./account";
import { AppLayout } from "./app/layout";
import { OrderDetailPage, OrderLookupPage } from "./orders";
import { CategoriesPage, CategoryPage, HomePage, ProductPage } from "./storefront";
import { DownloadPage } from "./core/update/DownloadPage";

// The console is its own module, fetched the first time "/admin" is entered.
const AdminEntry = lazy(() => import("./admin").then((module) => ({ default: module.AdminEntry })));

export const appRoutes: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      { index: true, element: <HomePage /> },
      { path: "categories", element: <CategoriesPage /> },
      { path: "category/:slug", element: <CategoryPage /> },
      { path: "orders/buy/:id", element: <ProductPage /> },
      { path: "buy/:id", element: <ProductPage /> },
      { path: "orders/search", element: <OrderLookupPage /> },
      { path: "orders/detail", element: <OrderDetailPage /> },
      { path: "account", element: <AccountPage /> },
      { path: "account/recharge", element: <RechargePage /> },
      { path: "account/security", element: <SecurityPage /> },
      { path: "account/ledger", element: <LedgerPage /> },
      { path: "download", element: <DownloadPage /> },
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

/** Routing happens in the URL fragment: index.html#/route/path. */
export function createAppRouter() {
  return createHashRouter(appRoutes);
}
