import { lazy, Suspense } from "react";
import { createHashRouter, Navigate, type RouteObject } from "react-router";
import { AccountPage } from "./account/AccountPage";
import { LedgerPage } from "./account/LedgerPage";
import { RechargePage } from "./account/RechargePage";
import { SecurityPage } from "./account/SecurityPage";
import { AppLayout } from "./app/layout/AppLayout";
import { OrderDetailPage } from "./orders/OrderDetailPage";
import { OrderLookupPage } from "./orders/OrderLookupPage";
import { CategoriesPage } from "./storefront/CategoriesPage";
import { CategoryPage } from "./storefront/CategoryPage";
import { HomePage } from "./storefront/HomePage";
import { ProductPage } from "./storefront/ProductPage";
import { DownloadPage } from "./core/update/DownloadPage";

// The console is its own module, fetched the first time "/admin" is entered.
const AdminEntry = lazy(() =>
  import("./admin/AdminEntry").then((module) => ({ default: module.AdminEntry })),
);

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
