import { useEffect, useMemo, useRef, useState } from "react";
import { AppLink } from "../core/frame";
import { CopyIcon, SpinnerIcon } from "../app/components/icons";
import { useLocale, useTexts } from "../core/i18n";
import { useRpc } from "../core/rpc";
import {
  displayStatusOf,
  hasCredentials,
  orderDetailPath,
  orderTitle,
  orderTotalText,
  orderViewOfListItem,
  type OrderView,
} from "./order-record";
import { copyWithToast } from "../shared/clipboard";
import { OrderStatusBadge } from "./OrderStatusBadge";
import { SkeletonCard, useCustomer } from "../account";
import { formatDateTime } from "../shared/date-time";
import { createNextPageLoader, MY_ORDERS_PAGE_SIZE, SENTINEL_MARGIN_PX } from "./paging";
import { card, mutedText } from "../shared/ui";

/** The logged-in customer's orders, eight at a time, the next page loading as the end comes near. */
export function MyOrdersList() {
  const t = useTexts("order");
  const { token } = useCustomer();
  const orders = useRpc().account.myOrders.useInfiniteQuery({
    sessionToken: token,
    limit: MY_ORDERS_PAGE_SIZE,
  });
  const items = useMemo(
    () =>
      orders.data?.pages
        .flatMap((page) => page.items ?? [])
        .map((item) => ({ key: item.id, view: orderViewOfListItem(item) })) ?? [],
    [orders.data],
  );
  const { fetchNextPage, hasNextPage, isFetchingNextPage } = orders;
  const loader = useMemo(
    () => createNextPageLoader(() => fetchNextPage({ cancelRefetch: false })),
    [fetchNextPage],
  );
  const sentinel = useRef<HTMLDivElement>(null);
  const pageCount = orders.data?.pages.length ?? 0;

  // Observed anew after each page and fetch, so a sentinel still in reach asks for the next page.
  useEffect(() => {
    const element = sentinel.current;
    if (!element || !hasNextPage || isFetchingNextPage || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (records) => {
        if (records.some((record) => record.isIntersecting))
          loader.request({ hasNextPage, isFetchingNextPage });
      },
      { rootMargin: `${SENTINEL_MARGIN_PX}px 0px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [loader, hasNextPage, isFetchingNextPage, pageCount]);

  if (orders.isPending) return <SkeletonCard />;
  if (items.length === 0)
    return <div className={`${card} py-10 text-center ${mutedText}`}>{t("myOrdersEmpty")}</div>;

  return (
    <div className="space-y-3">
      {items.map(({ key, view }) => (
        <MyOrderItem key={key} order={view} />
      ))}
      {hasNextPage ? (
        <div
          ref={sentinel}
          className={`flex h-10 items-center justify-center gap-2 ${mutedText}`}
          data-testid="orders-sentinel"
        >
          {isFetchingNextPage && (
            <>
              <SpinnerIcon />
              {t("loadingMore")}
            </>
          )}
        </div>
      ) : (
        <div className={`py-3 text-center text-xs ${mutedText}`}>{t("noMore")}</div>
      )}
    </div>
  );
}

function MyOrderItem({ order }: { order: OrderView }) {
  const t = useTexts("order");
  const { locale } = useLocale();
  const [showCredentials, setShowCredentials] = useState(false);
  const status = displayStatusOf(order);
  const credentials = hasCredentials(order.credentials);

  return (
    <article className={`${card} p-4`} data-order={order.orderId}>
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <AppLink
            href={orderDetailPath(order.orderId)}
            className="block truncate font-semibold text-slate-900 no-underline hover:underline dark:text-slate-100"
            data-shop-text=""
          >
            {orderTitle(locale, order.product) || order.orderId}
          </AppLink>
          <div className="mt-1 flex items-center gap-1.5 text-xs text-slate-500 dark:text-slate-400">
            <span className="truncate font-mono">{order.orderId}</span>
            <button
              type="button"
              title={order.orderId}
              aria-label={t("copyOrderNo")}
              className="flex h-6 w-6 shrink-0 cursor-pointer items-center justify-center rounded-md border-0 bg-transparent text-slate-400 hover:bg-slate-100 hover:text-slate-600 dark:hover:bg-slate-800 dark:hover:text-slate-200"
              onClick={() => void copyWithToast(order.orderId, t("copySuccess"))}
            >
              <CopyIcon className="h-3.5 w-3.5" />
            </button>
          </div>
        </div>
        <OrderStatusBadge status={status} />
      </div>
      <div className="mt-3 text-sm text-slate-500 dark:text-slate-400">
        {`×${order.quantity} · ${formatDateTime(order.createdAt, locale)} · `}
        <b className="text-slate-900 tabular-nums dark:text-slate-100">{orderTotalText(order)}</b>
      </div>
      {credentials && (
        <div className="mt-3">
          <div className="flex gap-2">
            <button
              type="button"
              className="cursor-pointer rounded-lg border-0 bg-blue-50 px-3 py-1.5 text-xs font-medium text-blue-700 hover:bg-blue-100 dark:bg-blue-950 dark:text-blue-300 dark:hover:bg-blue-900"
              onClick={() => void copyWithToast(order.credentials, t("copyKamiSuccess"))}
            >
              {t("copyKami")}
            </button>
            <button
              type="button"
              aria-expanded={showCredentials}
              className="inline-flex cursor-pointer items-center gap-1 rounded-lg border-0 bg-slate-100 px-3 py-1.5 text-xs font-medium text-slate-700 hover:bg-slate-200 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700"
              onClick={() => setShowCredentials((shown) => !shown)}
            >
              {t("kami")}
              <span className={`inline-block transition-transform ${showCredentials ? "rotate-180" : ""}`}>
                ⌄
              </span>
            </button>
          </div>
          {showCredentials && (
            <textarea
              readOnly
              value={order.credentials}
              aria-label={t("kami")}
              className="mt-2 block h-24 w-full resize-none rounded-lg border border-slate-200 bg-slate-50 p-2 font-mono text-xs text-slate-800 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-200"
            />
          )}
        </div>
      )}
    </article>
  );
}
