import { AppLink } from "../core/frame";
import { pickTitle, useLocale, useTexts } from "../core/i18n";
import { platformIconName } from "./catalogue/icon-names";
import { usePlatformCategories } from "./components/use-catalogue";
import { IconTile } from "./icons/catalogue-icons";
import "./catalogue.css";

const TILE_GRID = "grid grid-cols-2 gap-3 sm:grid-cols-3 sm:gap-4 md:grid-cols-4 lg:grid-cols-5";

/** Every platform category of the shop, each leading to its own page. */
export function CategoriesPage() {
  const { locale } = useLocale();
  const t = useTexts("category");
  const categories = usePlatformCategories().data;

  return (
    <div data-page="categories" className="flex flex-col gap-6">
      <header>
        <h1 className="m-0 text-2xl font-bold tracking-tight text-slate-900 dark:text-white">
          {t("indexTitle")}
        </h1>
        <p className="mt-1.5 mb-0 text-sm text-slate-500 dark:text-slate-400">
          {t("indexSubtitle")}
          {categories && (
            <span className="ml-2 inline-flex rounded-full bg-slate-100 px-2 py-0.5 text-xs font-medium text-slate-600 dark:bg-slate-800 dark:text-slate-300">
              {t("indexCount", { count: categories.length })}
            </span>
          )}
        </p>
      </header>

      {categories ? (
        <ul className={`m-0 list-none p-0 ${TILE_GRID}`}>
          {categories.map((category, index) => (
            <li
              key={category.code}
              className="catalogue-fade-in"
              style={{ animationDelay: `${index * 40}ms` }}
            >
              <AppLink
                href={`/category/${encodeURIComponent(category.code)}`}
                className="group flex h-full flex-col items-center gap-3 rounded-2xl border border-slate-200 bg-white px-3 py-5 text-center no-underline shadow-sm transition hover:-translate-y-0.5 hover:border-blue-300 hover:shadow-lg hover:shadow-blue-500/10 dark:border-slate-800 dark:bg-slate-900 dark:hover:border-blue-500/50"
              >
                <IconTile name={platformIconName(category.code, category.icon)} size={56} />
                <span className="text-sm font-semibold text-slate-800 group-hover:text-blue-600 dark:text-slate-100 dark:group-hover:text-blue-400">
                  {pickTitle(locale, category.labelZh, category.labelEn) || category.code}
                </span>
              </AppLink>
            </li>
          ))}
        </ul>
      ) : (
        <div className={TILE_GRID} aria-busy="true">
          {Array.from({ length: 10 }, (_, index) => (
            <div
              key={index}
              className="flex h-[124px] animate-pulse flex-col items-center gap-3 rounded-2xl border border-slate-200 bg-white py-5 dark:border-slate-800 dark:bg-slate-900"
            >
              <div className="size-14 rounded-2xl bg-slate-200 dark:bg-slate-800" />
              <div className="h-3.5 w-20 rounded bg-slate-200 dark:bg-slate-800" />
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
