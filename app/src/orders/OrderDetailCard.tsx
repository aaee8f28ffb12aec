import { useEffect, useState, type ReactNode } from "react";
import { formatDateTime } from "../shared/date-time";
import { CopyIcon } from "../app/components/icons";
import { useLocale, useTexts } from "../core/i18n";
import { useRpcContext } from "../core/rpc";
import { copyWithToast } from "../shared/clipboard";
import {
  deliveryStateOf,
  displayStatusOf,
  hasCredentials,
  orderTitle,
  orderTotalText,
  paymentLabelKey,
  payTypeLabelKey,
  type DisplayStatus,
  type OrderView,
} from "./order-record";
import { OrderStatusBadge } from "./OrderStatusBadge";
import { UnpaidOrderPanel } from "./ResumePayment";
import { card, mutedText, smallButton } from "../shared/ui";
import { spinner } from "./ui";

/** A processing order is asked about this often until it has left that state. */
export const PROCESSING_REFRESH_MS = 3000;

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex gap-4 py-2 text-sm">
      <dt className="w-24 shrink-0 text-slate-500 dark:text-slate-400">{label}</dt>
      <dd className="m-0 min-w-0 flex-1 break-words text-slate-900 dark:text-slate-100">{children}</dd>
    </div>
  );
}

interface NoticeContent {
  icon: ReactNode;
  heading: string;
  text: string;
  colours: string;
}

/** What an order that has not delivered, or will not, shows in place of the credentials (text keys). */
const NOTICES: Partial<Record<DisplayStatus, NoticeContent>> = {
  processing: {
    icon: <span className={`${spinner} h-9 w-9 border-[3px] text-amber-500`} />,
    heading: "processingTitle",
    text: "processingHint",
    colours: "bg-amber-50/60 text-amber-900 dark:bg-amber-950/30 dark:text-amber-100",
  },
  failed: {
    icon: "⚠️",
    heading: "failedBadge",
    text: "failedHint",
    colours: "bg-red-50 text-red-800 dark:bg-red-950/40 dark:text-red-200",
  },
  refunded: {
    icon: "↩️",
    heading: "refundedBadge",
    text: "refundedHint",
    colours: "bg-slate-100 text-slate-700 dark:bg-slate-800/70 dark:text-slate-200",
  },
};

function Notice({ icon, heading, text, colours }: NoticeContent) {
  return (
    <div
      className={`flex h-full min-h-[220px] flex-col items-center justify-center gap-3 rounded-xl p-6 text-center ${colours}`}
    >
      <div className="text-3xl" aria-hidden="true">
        {icon}
      </div>
      <h3 className="m-0 text-base font-semibold">{heading}</h3>
      <p className="m-0 max-w-sm text-sm leading-relaxed opacity-90">{text}</p>
    </div>
  );
}

/**
 * One order and what it delivered. While the order is being fulfilled the card
 * asks for it every 3 seconds and shows the credentials as soon as they arrive.
 */
export function OrderDetailCard({ order }: { order: OrderView }) {
  const t = useTexts("order");
  const { locale } = useLocale();
  const { client } = useRpcContext();
  const [delivery, setDelivery] = useState(() => ({
    status: order.status,
    credentials: order.credentials,
    fulfillStatus: order.fulfillStatus,
  }));
  const status = displayStatusOf(delivery);
  const processing = status === "processing";
  const notice = NOTICES[status];

  useEffect(() => {
    if (!processing) return;
    let current = true;
    const timer = setInterval(() => {
      client.mutation("orders.byOrderId", order.orderId).then(
        (record) => {
          if (current && record) setDelivery(deliveryStateOf(record));
        },
        () => {
          // The next refresh follows on time.
        },
      );
    }, PROCESSING_REFRESH_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [processing, client, order.orderId]);

  const credentials = hasCredentials(delivery.credentials) ? delivery.credentials : "";
  const labelled = (key: string | null, stored: string) => (key ? t(key) : stored);
  const createdAt = formatDateTime(order.createdAt, locale) || String(order.createdAt ?? "");

  return (
    <article className={card} data-order-id={order.orderId}>
      <header className="flex items-start justify-between gap-4 border-b border-slate-100 pb-4 dark:border-slate-800">
        <div className="min-w-0">
          <div className={mutedText}>{t("orderNo")}</div>
          <div className="mt-1 font-mono text-xl font-semibold break-all">{order.orderId}</div>
        </div>
        <button
          type="button"
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full border border-slate-200 bg-white text-slate-600 hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700"
          aria-label={t("copyOrderNo")}
          title={t("copyOrderNo")}
          onClick={() => void copyWithToast(order.orderId, t("copySuccess"))}
        >
          <CopyIcon size={18} />
        </button>
      </header>
      <div className="grid gap-6 pt-4 md:grid-cols-2">
        <div>
          <dl className="m-0 divide-y divide-slate-100 dark:divide-slate-800">
            <Row label={t("orderName")}>
              <span data-shop-text="">
                {t("orderNameValue", { title: orderTitle(locale, order.product) })}
              </span>
            </Row>
            <Row label={t("orderQty")}>{order.quantity}</Row>
            <Row label={t("orderTime")}>{createdAt}</Row>
            <Row label={t("emailRow")}>{order.email}</Row>
            <Row label={t("orderType")}>
              {labelled(payTypeLabelKey(order.product.pay_type), order.product.pay_type)}
            </Row>
            <Row label={t("orderTotal")}>
              <span className="font-semibold tabular-nums">{orderTotalText(order)}</span>
            </Row>
            <Row label={t("orderPayment")}>{labelled(paymentLabelKey(order.payment), order.payment)}</Row>
          </dl>
          <div className="mt-3 flex items-center gap-4 border-t border-slate-200 pt-3 text-sm dark:border-slate-700">
            <span className="w-24 shrink-0 text-slate-500 dark:text-slate-400">{t("orderStatus")}</span>
            <OrderStatusBadge status={status} />
          </div>
        </div>
        <div>
          {notice ? (
            <Notice {...notice} heading={t(notice.heading)} text={t(notice.text)} />
          ) : status === "pending" ? (
            <UnpaidOrderPanel
              orderId={order.orderId}
              timedOut={delivery.status === 2}
              onSettled={(record) => setDelivery(deliveryStateOf(record))}
            />
          ) : (
            <div className="space-y-2">
              <div className="flex items-center justify-between gap-2">
                <span className="text-sm font-medium">{t("kami")}</span>
                {credentials && (
                  <button
                    type="button"
                    className={smallButton}
                    onClick={() => void copyWithToast(credentials, t("copyKamiSuccess"))}
                  >
                    {t("copyKami")}
                  </button>
                )}
              </div>
              <textarea
                readOnly
                aria-label={t("kami")}
                value={credentials}
                placeholder={t("copyKamiPlaceholder")}
                className="block min-h-[220px] w-full resize-y rounded-xl border border-slate-200 bg-slate-50 p-3 font-mono text-[13px] leading-relaxed text-slate-900 outline-none dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100"
              />
            </div>
          )}
        </div>
      </div>
    </article>
  );
}
