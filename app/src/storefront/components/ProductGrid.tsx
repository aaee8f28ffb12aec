import type { CSSProperties, Ref } from "react";
import { MagnifierIcon } from "../../app/components/icons";
import { useTexts } from "../../core/i18n";
import type { CatalogueItem } from "../../core/rpc";
import { ProductCard } from "./ProductCard";

/** Responsive columns by window width: 2, 3 from 640 px, 4 from 1024 px, 5 from 1280 px. */
const GRID_CLASS = "grid grid-cols-2 gap-3 sm:grid-cols-3 sm:gap-4 lg:grid-cols-4 xl:grid-cols-5";

export interface ProductGridProps {
  items: readonly CatalogueItem[];
  rate: number;
  /** The purchase route the cards lead to, followed by the product id. */
  linkPrefix: "/orders/buy/" | "/buy/";
  /** Fixed columns and row height (the desktop app's pages). */
  fixedLayout?: { columns: number; rowHeight: number; gap: number };
  ref?: Ref<HTMLDivElement>;
}

export function ProductGrid({ items, rate, linkPrefix, fixedLayout, ref }: ProductGridProps) {
  const style: CSSProperties | undefined = fixedLayout && {
    gridTemplateColumns: `repeat(${fixedLayout.columns}, minmax(0, 1fr))`,
    gridAutoRows: `${fixedLayout.rowHeight}px`,
    gap: `${fixedLayout.gap}px`,
  };
  return (
    <div ref={ref} className={GRID_CLASS} style={style} data-product-grid="">
      {items.map((item, index) => (
        <ProductCard key={item.id} item={item} href={`${linkPrefix}${item.id}`} rate={rate} index={index} />
      ))}
    </div>
  );
}

/** Pulsing stand-ins while the catalogue loads. */
export function PlaceholderGrid({ count = 10 }: { count?: number }) {
  return (
    <div className={GRID_CLASS} aria-busy="true" data-placeholders="">
      {Array.from({ length: count }, (_, index) => (
        <div
          key={index}
          className="flex h-[164px] animate-pulse flex-col rounded-2xl border border-slate-200 bg-white p-3 dark:border-slate-800 dark:bg-slate-900"
        >
          <div className="flex justify-between">
            <div className="size-[38px] rounded-xl bg-slate-200 dark:bg-slate-800" />
            <div className="h-4 w-10 rounded-full bg-slate-200 dark:bg-slate-800" />
          </div>
          <div className="mt-3 h-3.5 w-11/12 rounded bg-slate-200 dark:bg-slate-800" />
          <div className="mt-2 h-3.5 w-2/3 rounded bg-slate-200 dark:bg-slate-800" />
          <div className="mt-auto flex items-end justify-between">
            <div className="h-5 w-16 rounded bg-slate-200 dark:bg-slate-800" />
            <div className="h-6 w-12 rounded-full bg-slate-200 dark:bg-slate-800" />
          </div>
        </div>
      ))}
    </div>
  );
}

export function NoResults() {
  const t = useTexts("home");
  return (
    <div className="flex flex-col items-center rounded-2xl border border-dashed border-slate-300 px-6 py-14 text-center dark:border-slate-700">
      <span className="flex size-14 items-center justify-center rounded-full bg-slate-100 text-slate-400 dark:bg-slate-800 dark:text-slate-500">
        <MagnifierIcon size={26} />
      </span>
      <p className="mt-4 mb-0 text-base font-semibold text-slate-800 dark:text-slate-200">{t("noResults")}</p>
      <p className="mt-1 mb-0 text-sm text-slate-500 dark:text-slate-400">{t("noResultsHint")}</p>
    </div>
  );
}

/** The catalogue could not be loaded: the service is down or out of reach. */
export function ShopUnreachable({ onRetry }: { onRetry(): void }) {
  const t = useTexts("common");
  return (
    <div
      role="alert"
      data-unreachable=""
      className="flex flex-col items-center rounded-2xl border border-dashed border-slate-300 px-6 py-14 text-center dark:border-slate-700"
    >
      <p className="m-0 text-base font-semibold text-slate-800 dark:text-slate-200">{t("shopUnreachable")}</p>
      <p className="mt-1 mb-0 text-sm text-slate-600 dark:text-slate-300">{t("shopUnreachableHint")}</p>
      <button
        type="button"
        onClick={onRetry}
        className="mt-4 cursor-pointer rounded-full border-0 bg-blue-700 px-5 py-2 text-sm font-semibold text-white hover:bg-blue-800 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-blue-700 dark:bg-blue-500 dark:text-slate-950 dark:hover:bg-blue-400"
      >
        {t("retry")}
      </button>
    </div>
  );
}
