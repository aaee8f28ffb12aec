import { useTexts } from "../core/i18n";
import type { SupplierOrder } from "./place-order";
import { card } from "../shared/ui";
import { primaryButton } from "./ui";

/** Replaces the instant supplier form once its order exists; the buyer pays on the supplier's page. */
export function SupplierOrderResult({ order }: { order: SupplierOrder }) {
  const t = useTexts("buy");
  return (
    <section className={`${card} flex flex-col items-center gap-3 py-8 text-center`}>
      <div
        className="flex h-14 w-14 items-center justify-center rounded-2xl bg-emerald-50 text-3xl dark:bg-emerald-950/50"
        aria-hidden="true"
      >
        ✅
      </div>
      <h2 className="m-0 text-xl font-semibold">{t("orderCreated")}</h2>
      <p className="m-0 font-mono text-sm break-all text-slate-600 dark:text-slate-300">
        {t("orderIdLine", { orderId: order.orderId })}
      </p>
      <a className={primaryButton} href={order.paymentUrl} target="_blank" rel="noopener noreferrer">
        {t("goToPay")}
      </a>
    </section>
  );
}
