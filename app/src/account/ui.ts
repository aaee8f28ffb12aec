// Class lists of the account screens; each has its dark-theme counterpart.

export const primaryButton =
  "inline-flex h-11 items-center justify-center gap-2 rounded-xl bg-blue-600 px-5 text-[15px] font-semibold text-white transition-colors hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50 dark:bg-blue-600 dark:hover:bg-blue-500";

export const linkButton =
  "cursor-pointer border-0 bg-transparent p-0 text-sm font-medium text-blue-600 hover:underline disabled:cursor-default disabled:text-slate-400 disabled:no-underline dark:text-blue-400 dark:disabled:text-slate-500";

export const dangerButton =
  "inline-flex h-10 items-center justify-center gap-2 rounded-full border border-red-200 bg-white px-4 text-sm font-medium text-red-600 transition-colors hover:bg-red-50 dark:border-red-900/60 dark:bg-slate-900 dark:text-red-400 dark:hover:bg-red-950/40";
