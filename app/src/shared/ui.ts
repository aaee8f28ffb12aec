// Class lists the screens of several features share; each has its dark-theme counterpart.

export const card =
  "rounded-2xl border border-slate-200 bg-white p-5 text-slate-900 shadow-sm dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100";

export const input =
  "block h-11 w-full rounded-xl border border-slate-200 bg-white px-3.5 text-[15px] text-slate-900 outline-none transition-colors placeholder:text-slate-400 focus:border-blue-500 focus:ring-2 focus:ring-blue-500/20 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-500 dark:focus:border-blue-400";

export const secondaryButton =
  "inline-flex h-10 items-center justify-center gap-2 rounded-full border border-slate-200 bg-white px-4 text-sm font-medium text-slate-700 transition-colors hover:bg-slate-50 disabled:cursor-not-allowed disabled:opacity-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800";

export const smallButton =
  "inline-flex h-8 shrink-0 items-center justify-center rounded-lg border border-slate-200 bg-white px-3 text-xs font-medium text-slate-700 transition-colors hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700";

export const mutedText = "text-sm text-slate-500 dark:text-slate-400";

export const skeletonBar = "animate-pulse rounded-lg bg-slate-200 dark:bg-slate-800";

/** The dark band at the top of the order and account pages; dark in both themes. */
export const headerBand =
  "rounded-2xl bg-gradient-to-br from-slate-900 to-slate-800 px-6 py-7 text-white shadow-sm dark:from-slate-950 dark:to-slate-900 dark:ring-1 dark:ring-slate-800";
