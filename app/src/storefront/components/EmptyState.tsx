import { BoxIcon } from "../../app/components/icons";
import { AppLink } from "../../core/frame";
import { useTexts } from "../../core/i18n";

/** "Nothing here" with the way back to the whole catalogue. */
export function CategoryEmptyState({ hint }: { hint?: string }) {
  const t = useTexts("category");
  return (
    <div className="flex flex-col items-center rounded-2xl border border-dashed border-slate-300 px-6 py-14 text-center dark:border-slate-700">
      <span className="flex size-14 items-center justify-center rounded-full bg-slate-100 text-slate-400 dark:bg-slate-800 dark:text-slate-500">
        <BoxIcon size={26} />
      </span>
      <p className="mt-4 mb-0 text-base font-semibold text-slate-800 dark:text-slate-200">
        {t("emptyTitle")}
      </p>
      {hint && <p className="mt-1 mb-0 text-sm text-slate-500 dark:text-slate-400">{hint}</p>}
      <ViewAllProductsLink className="mt-5" />
    </div>
  );
}

export function ViewAllProductsLink({ className = "" }: { className?: string }) {
  const t = useTexts("category");
  return (
    <AppLink
      href="/"
      className={`inline-flex h-10 items-center justify-center rounded-xl bg-blue-600 px-5 text-sm font-semibold text-white no-underline shadow-sm shadow-blue-600/30 transition hover:bg-blue-700 dark:bg-blue-600 dark:hover:bg-blue-500 ${className}`}
    >
      {t("viewAllProducts")}
    </AppLink>
  );
}
