// Class lists of the order screens; each has its dark-theme counterpart.

export const primaryButton =
  "inline-flex h-11 items-center justify-center gap-2 rounded-xl bg-blue-600 px-5 text-[15px] font-semibold text-white no-underline transition-colors hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50 dark:bg-blue-600 dark:hover:bg-blue-500";

export const errorText = "text-sm text-red-600 dark:text-red-400";

export const spinner =
  "inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent";
