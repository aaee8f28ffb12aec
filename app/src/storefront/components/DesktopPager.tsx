import { useTexts } from "../../core/i18n";

const BUTTON_CLASS =
  "inline-flex h-9 items-center rounded-xl border border-slate-200 bg-white px-3.5 text-sm font-medium text-slate-700 shadow-sm transition hover:border-slate-300 hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-40 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800";

export function DesktopPager({
  pageIndex,
  pages,
  onChange,
}: {
  pageIndex: number;
  pages: number;
  onChange: (index: number) => void;
}) {
  const t = useTexts("home");
  if (pages <= 1) return null;
  return (
    <nav className="flex items-center justify-center gap-3" data-pager="">
      <button
        type="button"
        className={BUTTON_CLASS}
        disabled={pageIndex === 0}
        onClick={() => onChange(pageIndex - 1)}
      >
        {t("prevPage")}
      </button>
      <span className="min-w-[5rem] text-center text-sm text-slate-500 tabular-nums dark:text-slate-400">
        {t("pageIndicator", { page: pageIndex + 1, pages })}
      </span>
      <button
        type="button"
        className={BUTTON_CLASS}
        disabled={pageIndex >= pages - 1}
        onClick={() => onChange(pageIndex + 1)}
      >
        {t("nextPage")}
      </button>
    </nav>
  );
}
