import { useTexts } from "../core/i18n";
import type { DisplayStatus } from "./order-record";
import { spinner } from "./ui";

const BADGES: Record<DisplayStatus, { key: string; colours: string }> = {
  completed: {
    key: "completed",
    colours: "bg-emerald-50 text-emerald-700 dark:bg-emerald-950/60 dark:text-emerald-300",
  },
  processing: {
    key: "processingBadge",
    colours: "bg-amber-50 text-amber-800 dark:bg-amber-950/60 dark:text-amber-300",
  },
  failed: { key: "failedBadge", colours: "bg-red-50 text-red-600 dark:bg-red-950/60 dark:text-red-300" },
  refunded: {
    key: "refundedBadge",
    colours: "bg-slate-100 text-slate-600 dark:bg-slate-800 dark:text-slate-300",
  },
  pending: { key: "pending", colours: "bg-red-50 text-red-600 dark:bg-red-950/60 dark:text-red-300" },
};

/** The pill that names an order's state; the customer's order list shows the same. */
export function OrderStatusBadge({ status }: { status: DisplayStatus }) {
  const t = useTexts("order");
  const badge = BADGES[status];
  return (
    <span
      data-status={status}
      className={`inline-flex items-center gap-1.5 rounded-full px-2.5 py-1 text-xs font-semibold whitespace-nowrap ${badge.colours}`}
    >
      {status === "processing" && <span className={`${spinner} h-3 w-3 border-[1.5px]`} aria-hidden="true" />}
      {t(badge.key)}
    </span>
  );
}
