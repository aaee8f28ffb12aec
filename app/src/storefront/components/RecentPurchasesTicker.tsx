import { pickTitle, useLocale, useTexts } from "../../core/i18n";
import { customerName, tickerDurationSeconds, tickerRepeat } from "../catalogue/ticker";
import { useRecentPurchases } from "./use-catalogue";
import "../catalogue.css";

/** An endless strip of recent purchases; absent until there is at least one. Not shown in the apps. */
export function RecentPurchasesTicker() {
  const { locale } = useLocale();
  const t = useTexts("home");
  const purchases = useRecentPurchases().data;
  if (!purchases?.length) return null;

  const repeat = tickerRepeat(purchases.length);
  const strip = Array.from({ length: repeat }, () => purchases).flat();
  return (
    <section
      className="home-marquee flex items-center gap-3 overflow-hidden rounded-2xl border border-slate-200 bg-white/80 px-3 py-2 dark:border-slate-800 dark:bg-slate-900/70"
      aria-label={t("recentOrders")}
    >
      <h2 className="m-0 flex shrink-0 items-center gap-1.5 text-xs font-semibold text-slate-700 dark:text-slate-200">
        <span className="relative flex size-2">
          <span className="absolute inline-flex size-full animate-ping rounded-full bg-emerald-400 opacity-60" />
          <span className="relative inline-flex size-2 rounded-full bg-emerald-500" />
        </span>
        {t("recentOrders")}
      </h2>
      <div className="ticker-viewport min-w-0 flex-1 overflow-hidden">
        <ul
          className="ticker-track m-0 list-none p-0"
          style={{ animationDuration: `${tickerDurationSeconds(purchases.length, repeat)}s` }}
        >
          {strip.map((purchase, index) => (
            <li
              key={index}
              // Only the first run is read out; the repeats are there for the picture.
              aria-hidden={index >= purchases.length || undefined}
              className="shrink-0 pr-6 text-xs whitespace-nowrap text-slate-500 dark:text-slate-400"
            >
              <span className="font-medium text-slate-700 dark:text-slate-200">
                {customerName(purchase.email) ?? t("anonymous")}
              </span>{" "}
              {t("purchased")}{" "}
              <span className="font-semibold text-blue-600 dark:text-blue-400">{purchase.num}</span>{" "}
              {t("count")}{" "}
              <span className="text-slate-700 dark:text-slate-200" data-shop-text="">
                {pickTitle(locale, purchase.product?.title, purchase.product?.title_en)}
              </span>
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}
