import { useEffect, useRef, useState } from "react";
import { toast } from "../core/frame";
import { useTexts } from "../core/i18n";
import { useRpcContext } from "../core/rpc";
import type { OrderRecord } from "../core/rpc/procedures";
import { PaymentDialog } from "../payments";
import { abortableWait, pollOrderStatus } from "./order-status-poller";
import { resumedPaymentOf, type ResumedPayment } from "./resumed-payment";
import { settleWechatOrder } from "./place-order";
import { secondaryButton } from "../shared/ui";

const panel =
  "flex h-full min-h-[220px] flex-col items-center justify-center gap-3 rounded-xl p-6 text-center";

/**
 * An unpaid order's place for the credentials: pay it now, in the dialog the
 * order was created with, or learn that its time ran out.
 */
export function UnpaidOrderPanel({
  orderId,
  timedOut,
  onSettled,
}: {
  orderId: string;
  timedOut: boolean;
  /** The order left "awaiting payment": its new record. */
  onSettled(record: OrderRecord): void;
}) {
  const t = useTexts("order");
  const { client } = useRpcContext();
  const [payment, setPayment] = useState<ResumedPayment | null>(null);
  const [opening, setOpening] = useState(false);
  const poller = useRef<AbortController | null>(null);
  useEffect(() => () => poller.current?.abort(), []);

  const refresh = () =>
    client.mutation("orders.byOrderId", orderId).then(
      (record) => record && onSettled(record),
      () => {},
    );

  const open = async () => {
    setOpening(true);
    let answer;
    try {
      answer = await client.mutation("orders.payment", orderId);
    } catch (failure) {
      toast.error(failure instanceof Error ? failure.message : String(failure));
      return;
    } finally {
      setOpening(false);
    }
    // Paid or timed out meanwhile: the record says which.
    if (!answer) return void refresh();
    setPayment(resumedPaymentOf(answer));
    poller.current?.abort();
    const controller = new AbortController();
    poller.current = controller;
    const end = await pollOrderStatus(
      orderId,
      {
        orderById: (id) => client.mutation("orders.byOrderId", id, { signal: controller.signal }),
        settleWechat: (id) => settleWechatOrder(id, controller.signal),
        wait: abortableWait,
      },
      controller.signal,
    );
    if (end.kind === "paid" || end.kind === "timedOut") {
      setPayment(null);
      void refresh();
    }
  };

  if (timedOut) {
    return (
      <div className={`${panel} bg-slate-100 text-slate-700 dark:bg-slate-800/70 dark:text-slate-200`}>
        <div className="text-3xl" aria-hidden="true">
          ⌛
        </div>
        <h3 className="m-0 text-base font-semibold">{t("expiredTitle")}</h3>
        <p className="m-0 max-w-sm text-sm leading-relaxed">{t("expiredHint")}</p>
      </div>
    );
  }
  return (
    <div className={`${panel} bg-blue-50 text-slate-800 dark:bg-blue-950/40 dark:text-slate-100`}>
      <h3 className="m-0 text-base font-semibold">{t("unpaidTitle")}</h3>
      <p className="m-0 max-w-sm text-sm leading-relaxed">{t("unpaidHint")}</p>
      <button type="button" className={secondaryButton} disabled={opening} onClick={() => void open()}>
        {t("resumePay")}
      </button>
      <PaymentDialog
        isOpen={payment !== null}
        onClose={() => setPayment(null)}
        payment={payment?.method ?? "wechat"}
        price={payment?.priceCny ?? 0}
        priceText={payment?.priceText}
        conversion={payment?.conversion}
        qrCodeUrl={payment?.qrCodeUrl ?? ""}
        payUrl={payment?.payUrl ?? null}
        orderId={orderId}
        cryptoInfo={payment?.cryptoInfo ?? null}
      />
    </div>
  );
}
