import { useMemo } from "react";
import { useParams } from "react-router";
import { ChevronIcon } from "../app/components/icons";
import { AppLink } from "../core/frame";
import { useLocale, useTexts } from "../core/i18n";
import type { BaseProducts, PlatformCategory } from "../core/rpc";
import { isInStock, labelOf, sortItems } from "./catalogue/filters";
import { platformIconName } from "./catalogue/icon-names";
import { rateOf } from "./catalogue/price";
import { nameBeforeAccounts } from "./catalogue/platforms";
import { CategoryEmptyState, ViewAllProductsLink } from "./components/EmptyState";
import { GlowBackdrop } from "./components/GlowBackdrop";
import { PlaceholderGrid, ProductGrid } from "./components/ProductGrid";
import { useBaseProducts, usePlatformCategories } from "./components/use-catalogue";
import { IconTile } from "./icons/catalogue-icons";

interface Question {
  q: string;
  a: string;
}

function questionsOf(value: unknown): Question[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is Question => typeof entry?.q === "string" && typeof entry?.a === "string",
  );
}

/** One platform's page: what it is, its products and common questions. */
export function CategoryPage() {
  const { slug = "" } = useParams();
  const categories = usePlatformCategories();
  const products = useBaseProducts();

  let body;
  if (categories.isPending || !products.data) {
    body = <PlaceholderGrid count={10} />;
  } else {
    const category = categories.data?.find((entry) => entry.code === slug);
    body = category ? (
      <CategoryContent slug={slug} category={category} products={products.data} />
    ) : (
      <CategoryEmptyState />
    );
  }
  return (
    <div data-page="category" className="flex flex-col gap-6">
      {body}
    </div>
  );
}

function CategoryContent({
  slug,
  category,
  products,
}: {
  slug: string;
  category: PlatformCategory;
  products: BaseProducts;
}) {
  const { locale } = useLocale();
  const t = useTexts("category");
  const name = labelOf(locale, category) || slug;
  const items = useMemo(
    () => sortItems(products.items.filter((item) => item.category === slug)),
    [products, slug],
  );
  const onSale = items.filter(isInStock).length;
  const questions = questionsOf(t.raw("faq"));

  return (
    <>
      <nav aria-label={t("breadcrumb")}>
        <ol className="m-0 flex list-none items-center gap-2 p-0 text-sm text-slate-500 dark:text-slate-400">
          <li>
            <AppLink
              href="/"
              className="text-slate-500 no-underline hover:text-blue-600 dark:text-slate-400 dark:hover:text-blue-400"
            >
              {t("breadcrumbHome")}
            </AppLink>
          </li>
          <li aria-hidden="true">/</li>
          <li aria-current="page" className="font-medium text-slate-800 dark:text-slate-200">
            {name}
          </li>
        </ol>
      </nav>

      <section className="relative isolate overflow-hidden rounded-3xl border border-slate-200 bg-gradient-to-br from-white via-slate-50 to-blue-50/60 px-5 py-7 sm:px-8 dark:border-slate-800 dark:from-slate-950 dark:via-slate-900 dark:to-indigo-950/60">
        <GlowBackdrop className="-z-10" />
        <div className="flex flex-col items-start gap-5 sm:flex-row sm:items-center">
          <IconTile name={platformIconName(category.code, category.icon)} size={88} />
          <div className="min-w-0">
            <span className="inline-flex rounded-full border border-blue-200 bg-white/70 px-3 py-1 text-xs font-medium text-blue-700 dark:border-blue-500/30 dark:bg-blue-500/10 dark:text-blue-300">
              {t("badge")}
            </span>
            <h1 className="mt-3 mb-0 text-2xl font-extrabold tracking-tight text-slate-900 sm:text-3xl dark:text-white">
              {t("heading", { name: nameBeforeAccounts(name) })}
            </h1>
            <p className="mt-2 mb-0 max-w-2xl text-sm leading-relaxed text-slate-600 dark:text-slate-300">
              {t("intro", { name })}
            </p>
          </div>
        </div>
      </section>

      <section className="flex flex-col gap-4">
        <div className="flex flex-wrap items-baseline justify-between gap-2">
          <h2 className="m-0 text-lg font-bold text-slate-900 dark:text-white">
            {t("productsTitle", { name: nameBeforeAccounts(name) })}
          </h2>
          <span className="text-sm text-slate-500 tabular-nums dark:text-slate-400" data-count="">
            {t("countLabel", { count: onSale })}
          </span>
        </div>
        {items.length > 0 ? (
          <ProductGrid items={items} rate={rateOf(products.rate)} linkPrefix="/buy/" />
        ) : (
          <CategoryEmptyState hint={t("emptyHint")} />
        )}
      </section>

      {questions.length > 0 && (
        <section className="flex flex-col gap-3">
          <h2 className="m-0 text-lg font-bold text-slate-900 dark:text-white">{t("faqTitle")}</h2>
          <div className="divide-y divide-slate-200 overflow-hidden rounded-2xl border border-slate-200 bg-white dark:divide-slate-800 dark:border-slate-800 dark:bg-slate-900">
            {questions.map((question) => (
              <details key={question.q} className="group">
                <summary className="flex cursor-pointer list-none items-center justify-between gap-3 px-5 py-4 text-sm font-semibold text-slate-800 marker:hidden hover:bg-slate-50 dark:text-slate-100 dark:hover:bg-slate-800/60 [&::-webkit-details-marker]:hidden">
                  {question.q}
                  <ChevronIcon className="shrink-0 text-slate-400 transition group-open:rotate-180" />
                </summary>
                <p className="m-0 px-5 pb-4 text-sm leading-relaxed text-slate-600 dark:text-slate-300">
                  {question.a}
                </p>
              </details>
            ))}
          </div>
        </section>
      )}

      <div className="flex justify-center pt-2">
        <ViewAllProductsLink />
      </div>
    </>
  );
}
