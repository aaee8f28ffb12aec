import { render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { vi } from "vitest";
import { LocaleProvider } from "../core/i18n";
import {
  createRpcUtils,
  createStorefrontRpc,
  RpcProvider,
  type BaseProducts,
  type PlatformCategory,
  type PlatformSubcategories,
  type RecentPurchase,
} from "../core/rpc";
import { stubFetch } from "../testing/fetch-stub";
import { CategoriesPage } from "./CategoriesPage";
import { CategoryPage } from "./CategoryPage";
import { HomePage } from "./HomePage";

export interface CatalogueAnswers {
  products?: BaseProducts;
  categories?: PlatformCategory[];
  subcategories?: PlatformSubcategories[];
  recent?: RecentPurchase[];
}

/** Reduced motion, so prices and the hero title show their final form at once. */
export function stubMedia(
  matching: (query: string) => boolean = (query) => query.includes("reduced-motion"),
) {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: matching(query),
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

/** The catalogue screens on an in-memory router, their answers already in the query cache. */
export function renderCatalogue(path: string, answers: CatalogueAnswers) {
  // Nothing reaches a service: the cache holds fresh answers, anything else fails.
  stubFetch(() => new Response(null, { status: 503 }));
  const rpc = createStorefrontRpc({ payloadKey: "00".repeat(32) });
  const utils = createRpcUtils(rpc);
  if (answers.products) utils.unifiedProducts.baseProducts.setData(undefined, answers.products);
  if (answers.categories) utils.categories.publicList.setData(undefined, answers.categories);
  if (answers.subcategories) utils.unifiedProducts.categories.setData(undefined, answers.subcategories);
  if (answers.recent) utils.orders.recent.setData(20, answers.recent);

  const router = createMemoryRouter(
    [
      { path: "/", element: <HomePage /> },
      { path: "/categories", element: <CategoriesPage /> },
      { path: "/category/:slug", element: <CategoryPage /> },
    ],
    { initialEntries: [path] },
  );
  const view = render(
    <RpcProvider rpc={rpc}>
      <LocaleProvider>
        <RouterProvider router={router} />
      </LocaleProvider>
    </RpcProvider>,
  );
  return { ...view, rpc, router };
}
