import type { ReactNode } from "react";
import { headerBand } from "../shared/ui";

// Pieces the order lookup and detail pages share.

/** The dark band at the top: a small label and the title (or a placeholder bar while it is not known). */
export function OrderHeaderBand({
  label,
  title,
  children,
}: {
  label: string;
  title: ReactNode;
  children?: ReactNode;
}) {
  return (
    <header className={headerBand}>
      <div className="text-xs font-semibold tracking-widest text-slate-300 uppercase">{label}</div>
      <h1 className="m-0 mt-2 text-2xl font-bold">{title}</h1>
      {children}
    </header>
  );
}

export function NotFoundBox({ text }: { text: string }) {
  return (
    <div
      role="alert"
      className="rounded-2xl border border-red-200 bg-red-50 px-5 py-8 text-center text-sm font-medium text-red-700 dark:border-red-900/60 dark:bg-red-950/40 dark:text-red-300"
    >
      {text}
    </div>
  );
}
