import { useMemo, useRef, useState } from "react";
import { useLocale, useTexts } from "../core/i18n";
import type { BaseProducts } from "../core/rpc";
import { useRuntimeEnvironment } from "../core/use-runtime-environment";
import {
  filterItems,
  NO_FILTER,
  platformOptions,
  sortItems,
  type CatalogueFilter,
} from "./catalogue/filters";
import { ROW_HEIGHT_PX } from "./catalogue/paging";
import { rateOf } from "./catalogue/price";
import { PlatformChips, PlatformPicker, SearchField, StockPicker } from "./components/CatalogueControls";
import { DesktopPager } from "./components/DesktopPager";
import { HomeHero } from "./components/HomeHero";
import { NoResults, PlaceholderGrid, ProductGrid, ShopUnreachable } from "./components/ProductGrid";
import { PurchaseNotice } from "./components/PurchaseNotice";
import { RecentPurchasesTicker } from "./components/RecentPurchasesTicker";
import { useBaseProducts, usePlatformCategories, useSubcategoryLists } from "./components/use-catalogue";
import { useDesktopPaging } from "./components/use-desktop-paging";

const DESKTOP_GRID_GAP_PX = 12;
const PAGE_CLASS = "home-page flex flex-col gap-6";

/** The storefront's front page: the whole catalogue with search and filters. */
export function HomePage() {
  const products = useBaseProducts();
  // A failed catalogue stays on its placeholders while the query cache
  // retries; once it gives up the buyer is told and may try again.
  if (!products.data) {
    return (
      <div data-page="home" className={PAGE_CLASS}>
        {products.isError && !products.isFetching ? (
          <ShopUnreachable onRetry={() => void products.refetch()} />
        ) : (
          <PlaceholderGrid count={10} />
        )}
      </div>
    );
  }
  return <HomeCatalogue products={products.data} />;
}

function HomeCatalogue({ products }: { products: BaseProducts }) {
  const env = useRuntimeEnvironment();
  const { locale } = useLocale();
  const t = useTexts("home");
  // Audit mode is decided once, by the first answer.
  const [auditMode] = useState(() => products.auditMode === true);
  const categories = usePlatformCategories().data;
  const subcategoryLists = useSubcategoryLists().data;
  const [filter, setFilter] = useState<CatalogueFilter>(NO_FILTER);
  const update = (change: Partial<CatalogueFilter>) => setFilter((current) => ({ ...current, ...change }));

  const { items } = products;
  const platforms = useMemo(
    () => platformOptions(items, locale, categories, subcategoryLists),
    [items, locale, categories, subcategoryLists],
  );
  const filtered = useMemo(() => sortItems(filterItems(items, filter)), [items, filter]);

  const pageRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const paging = useDesktopPaging(env.isDesktopApp, filtered, pageRef, gridRef);
  const rate = rateOf(products.rate);

  return (
    <div ref={pageRef} data-page="home" className={PAGE_CLASS}>
      <HomeHero auditMode={auditMode} />
      <RecentPurchasesTicker />

      {env.isMobileApp ? (
        <div className="flex flex-col gap-3">
          <SearchField
            id="home-product-search"
            value={filter.query}
            onChange={(query) => update({ query })}
          />
          {!auditMode && platforms.length > 0 && (
            <PlatformChips
              platforms={platforms}
              value={filter.platform}
              onChange={(platform) => update({ platform })}
            />
          )}
        </div>
      ) : (
        <div className="flex flex-wrap items-center gap-2">
          {!auditMode && (
            <>
              <PlatformPicker
                platforms={platforms}
                value={filter.platform}
                onChange={(platform) => update({ platform })}
              />
              <StockPicker value={filter.stock} onChange={(stock) => update({ stock })} />
            </>
          )}
          <PurchaseNotice />
          <SearchField
            className="min-w-[12rem] flex-1 max-sm:basis-full"
            value={filter.query}
            onChange={(query) => update({ query })}
          />
          <span
            className="ml-auto text-sm whitespace-nowrap text-slate-500 tabular-nums dark:text-slate-400"
            data-count=""
          >
            {t("totalCount", { total: items.length, filtered: filtered.length })}
          </span>
        </div>
      )}

      {filtered.length === 0 ? (
        <NoResults />
      ) : (
        <ProductGrid
          ref={gridRef}
          items={paging.shown}
          rate={rate}
          linkPrefix="/orders/buy/"
          fixedLayout={
            paging.fit
              ? {
                  columns: paging.fit.columns,
                  rowHeight: ROW_HEIGHT_PX - DESKTOP_GRID_GAP_PX,
                  gap: DESKTOP_GRID_GAP_PX,
                }
              : undefined
          }
        />
      )}

      {env.isDesktopApp && (
        <DesktopPager pageIndex={paging.pageIndex} pages={paging.pages} onChange={paging.setPageIndex} />
      )}
    </div>
  );
}
