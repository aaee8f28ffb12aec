import type { ReactNode } from "react";
import type { IconSubject } from "../catalogue/icon-names";
import { HeaderGlows, ProductIcon } from "./shared-visuals";
import { Skeleton } from "./ui";

/** Icon, badges, title and price lines of a product, over the catalogue's soft glows. */
export function ProductHeader({
  icon,
  iconSize = 80,
  badges,
  title,
  children,
}: {
  icon: IconSubject;
  iconSize?: number;
  badges?: ReactNode;
  title: string;
  children?: ReactNode;
}) {
  return (
    <header className="relative isolate overflow-hidden rounded-2xl border border-slate-200 bg-white/70 p-5 dark:border-slate-800 dark:bg-slate-900/70">
      <HeaderGlows />
      <div className="relative flex items-center gap-4">
        <ProductIcon subject={icon} size={iconSize} />
        <div className="min-w-0 flex-1 space-y-2">
          {badges && <div className="flex flex-wrap gap-1.5">{badges}</div>}
          <h1
            className="text-xl font-bold break-words text-slate-900 sm:text-2xl dark:text-slate-50"
            data-shop-text=""
          >
            {title}
          </h1>
          {children}
        </div>
      </div>
    </header>
  );
}

/** The header's shape while the product loads. */
export function ProductHeaderPlaceholder({ iconSize = 80 }: { iconSize?: number }) {
  return (
    <div className="flex items-center gap-4 rounded-2xl border border-slate-200 p-5 dark:border-slate-800">
      <Skeleton className="shrink-0 rounded-2xl" style={{ width: iconSize, height: iconSize }} />
      <div className="flex-1 space-y-2">
        <Skeleton className="h-5 w-24" />
        <Skeleton className="h-7 w-3/4" />
        <Skeleton className="h-6 w-28" />
      </div>
    </div>
  );
}
