import { useEffect, useRef, useState, type PointerEvent, type ReactNode, type RefObject } from "react";
import { BoxIcon } from "../../app/components/icons";
import { AppLink } from "../../core/frame";
import { pickTitle, useLocale, useTexts } from "../../core/i18n";
import type { CatalogueItem } from "../../core/rpc";
import { isInStock, supplierTag } from "../catalogue/filters";
import { resolveIconName } from "../catalogue/icon-names";
import { cardFadeDelayMs, tiltAt, tiltTransform } from "../catalogue/motion";
import { COUNT_UP_MS, countUpValue, formatPrice } from "../catalogue/price";
import { IconTile } from "../icons/catalogue-icons";
import { usePlatformCategories, useSubcategoryLists } from "./use-catalogue";
import { useFinePointer, useReducedMotion } from "./use-media-query";
import "../catalogue.css";

export const SUPPLIER_SOURCE = "accs";

/** Becomes true once the element has been in view; at once where that cannot be observed. */
function useFirstShown(ref: RefObject<Element | null>): boolean {
  const [shown, setShown] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (shown || !element) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        setShown(true);
        observer.disconnect();
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, shown]);
  return shown;
}

/** Eased progress from 0 to 1 over the count-up, started once. */
function useCountUpProgress(started: boolean, instant: boolean): number {
  const [progress, setProgress] = useState(instant ? 1 : 0);
  useEffect(() => {
    if (instant) {
      setProgress(1);
      return;
    }
    if (!started) return;
    let frame = 0;
    let begin: number | null = null;
    const tick = (now: number) => {
      begin ??= now;
      const elapsed = now - begin;
      setProgress(countUpValue(1, elapsed));
      if (elapsed < COUNT_UP_MS) frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [started, instant]);
  return progress;
}

export interface ProductCardProps {
  item: CatalogueItem;
  /** Where an in-stock card leads. */
  href: string;
  /** Yuan per US dollar. */
  rate: number;
  /** Position in the list, for the staggered fade-in. */
  index: number;
}

/** One product of the catalogue; in stock it opens the purchase page, sold out it leads nowhere. */
export function ProductCard({ item, href, rate, index }: ProductCardProps) {
  const { locale } = useLocale();
  const common = useTexts("common");
  const home = useTexts("home");
  const reducedMotion = useReducedMotion();
  const finePointer = useFinePointer();
  const cardRef = useRef<HTMLElement>(null);
  const shown = useFirstShown(cardRef);
  const progress = useCountUpProgress(shown, reducedMotion);

  const inStock = isInStock(item);
  const title = pickTitle(locale, item.title, item.titleEn);
  const hasRange = item.maxPrice != null && item.maxPrice > item.minPrice;
  const isSupplierItem = item.source === SUPPLIER_SOURCE;
  const categories = usePlatformCategories().data;
  const subcategoryLists = useSubcategoryLists().data;
  const tag = isSupplierItem ? supplierTag(item, locale, categories, subcategoryLists) : "";
  const rating = isSupplierItem && item.rating > 0 ? item.rating : 0;
  const rejectRate = isSupplierItem && item.rejectRate > 0 ? item.rejectRate : 0;
  const tilts = inStock && finePointer && !reducedMotion;

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const card = event.currentTarget;
    const tilt = tiltAt(event.clientX, event.clientY, card.getBoundingClientRect());
    card.style.transform = tiltTransform(tilt);
    card.style.setProperty("--glow-x", `${tilt.glowX}%`);
    card.style.setProperty("--glow-y", `${tilt.glowY}%`);
    card.setAttribute("data-tilting", "");
  };
  const onPointerLeave = (event: PointerEvent<HTMLElement>) => {
    event.currentTarget.style.transform = "";
    event.currentTarget.removeAttribute("data-tilting");
  };

  const content: ReactNode = (
    <>
      <span className="product-card-glow" aria-hidden="true" />
      <div className="flex items-start justify-between gap-2">
        <IconTile name={resolveIconName(item)} size={38} />
        <span
          className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-[11px] font-medium tabular-nums ${
            inStock
              ? "bg-emerald-50 text-emerald-700 dark:bg-emerald-500/15 dark:text-emerald-300"
              : "bg-slate-100 text-slate-500 dark:bg-slate-800 dark:text-slate-400"
          }`}
          title={inStock ? common("stock") : undefined}
        >
          {inStock ? (
            <>
              <BoxIcon size={12} />
              {item.totalStock}
            </>
          ) : (
            common("soldOut")
          )}
        </span>
      </div>
      <h3
        className={`mt-2.5 mb-0 line-clamp-2 text-[13.5px] leading-snug font-semibold ${
          inStock ? "text-slate-900 dark:text-slate-100" : "text-slate-400 line-through dark:text-slate-500"
        }`}
        title={title}
        data-shop-text=""
      >
        {title}
      </h3>
      {isSupplierItem && (tag || rating > 0 || rejectRate > 0) && (
        <div className="mt-1.5 flex min-w-0 flex-wrap items-center gap-x-1.5 gap-y-1 text-[11px] whitespace-nowrap">
          {tag && (
            <span
              className="max-w-full truncate rounded-md bg-slate-100 px-1.5 py-0.5 text-slate-600 dark:bg-slate-800 dark:text-slate-300"
              title={tag}
              data-shop-text=""
            >
              {tag}
            </span>
          )}
          {rating > 0 && (
            <span className="shrink-0 text-amber-700 dark:text-amber-400">★ {rating.toFixed(1)}</span>
          )}
          {rejectRate > 0 && (
            <span className="shrink-0 text-slate-500 dark:text-slate-400">
              {home("rejectRate", { rate: rejectRate.toFixed(1) })}
            </span>
          )}
        </div>
      )}
      <div className="mt-auto flex items-end justify-between gap-2 pt-2.5">
        <div className="flex min-w-0 items-baseline gap-1.5 tabular-nums">
          <span
            className={`text-base font-bold ${inStock ? "text-rose-600 dark:text-rose-400" : "text-slate-400 dark:text-slate-500"}`}
            data-price
          >
            {formatPrice(item.minPrice * progress, locale, rate)}
          </span>
          {hasRange && (
            <s className="truncate text-xs text-slate-500 dark:text-slate-400">
              {formatPrice(item.maxPrice! * progress, locale, rate)}
            </s>
          )}
        </div>
        <span
          className={`shrink-0 rounded-full px-3 py-1 text-xs font-semibold ${
            inStock
              ? "bg-blue-600 text-white shadow-sm shadow-blue-600/30 group-hover:bg-blue-700 dark:bg-blue-600 dark:group-hover:bg-blue-500"
              : "bg-slate-100 text-slate-400 dark:bg-slate-800 dark:text-slate-500"
          }`}
        >
          {inStock ? common("buy") : common("soldOut")}
        </span>
      </div>
    </>
  );

  const className = `product-card catalogue-fade-in group relative flex h-full min-w-0 flex-col overflow-hidden rounded-2xl border p-3 text-left no-underline ${
    inStock
      ? "border-slate-200 bg-white shadow-sm hover:border-blue-300 hover:shadow-lg hover:shadow-blue-500/10 dark:border-slate-800 dark:bg-slate-900 dark:hover:border-blue-500/50"
      : "border-slate-200/70 bg-slate-50 dark:border-slate-800/70 dark:bg-slate-900/50"
  }`;
  const shared = {
    className,
    style: { animationDelay: `${cardFadeDelayMs(index)}ms` },
    "data-rave-soft": "",
    "data-product-id": item.id,
  };

  if (!inStock) {
    return (
      <div ref={cardRef as RefObject<HTMLDivElement>} {...shared} data-rave-edible="" aria-disabled="true">
        {content}
      </div>
    );
  }
  return (
    <AppLink
      ref={cardRef as RefObject<HTMLAnchorElement>}
      href={href}
      {...shared}
      onPointerMove={tilts ? onPointerMove : undefined}
      onPointerLeave={tilts ? onPointerLeave : undefined}
    >
      {content}
    </AppLink>
  );
}
