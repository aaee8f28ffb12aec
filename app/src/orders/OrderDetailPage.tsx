import { useEffect } from "react";
import { useSearchParams } from "react-router";
import { LoginGate, SkeletonCard, useCustomer } from "../account";
import { useTexts } from "../core/i18n";
import { useRpc } from "../core/rpc";
import { OrderDetailCard } from "./OrderDetailCard";
import { NotFoundBox, OrderHeaderBand } from "./order-page-parts";
import { orderProductOf, orderViewOfListItem, orderViewOfRecord } from "./order-record";

/** The product of an order found by number stays fresh this long. */
const PRODUCT_FRESH_MS = 60_000;
const EMAIL_LOOKUP_LIMIT = 5;

function OrderByNumber({ orderId }: { orderId: string }) {
  const t = useTexts("order");
  const rpc = useRpc();
  const lookup = rpc.orders.byOrderId.useMutation();
  const { mutate } = lookup;
  useEffect(() => {
    mutate(orderId);
  }, [orderId, mutate]);

  const record = lookup.data ?? null;
  // The order names its product itself; only older records need the catalogue.
  const ordered = record?.product ?? null;
  const product = rpc.products.byId.useQuery(record?.product_id ?? 0, {
    enabled: record !== null && ordered === null,
    staleTime: PRODUCT_FRESH_MS,
  });

  if (lookup.isIdle || lookup.isPending) return <SkeletonCard />;
  if (!record) return <NotFoundBox text={t("notFound")} />;
  if (!ordered && product.isPending) return <SkeletonCard />;
  return (
    <>
      <OrderHeaderBand label={t("detail")} title={t("detail")} />
      <OrderDetailCard
        key={record.order_id}
        order={orderViewOfRecord(record, orderProductOf(ordered ?? product.data?.item))}
      />
    </>
  );
}

function OrdersByEmail({ email }: { email: string }) {
  const t = useTexts("order");
  const customer = useCustomer();
  // Only the account's own orders: another address finds nothing, whatever the service would say.
  const ownEmail = customer.email.toLowerCase() === email.toLowerCase();
  const orders = useRpc().account.myOrders.useQuery(
    { sessionToken: customer.token, limit: EMAIL_LOOKUP_LIMIT },
    { enabled: ownEmail && customer.token !== "" },
  );
  if (!ownEmail) return <NotFoundBox text={t("notFound")} />;
  if (orders.isPending) return <SkeletonCard />;
  const items = orders.data?.items ?? [];
  if (orders.isError || items.length === 0) return <NotFoundBox text={t("notFound")} />;
  return (
    <>
      <OrderHeaderBand label={t("detail")} title={t("detail")} />
      {items.map((item) => (
        <OrderDetailCard key={item.id} order={orderViewOfListItem(item)} />
      ))}
    </>
  );
}

/** "/orders/detail?order_id=…" shows one order; "?email=…" the logged-in customer's latest five. */
export function OrderDetailPage() {
  const t = useTexts("order");
  const [params] = useSearchParams();
  const orderId = params.get("order_id") ?? "";
  const email = params.get("email") ?? "";

  return (
    <div data-page="order-detail" className="mx-auto w-full max-w-5xl space-y-4">
      <div className="text-sm text-slate-500 dark:text-slate-400">{t("detail")}</div>
      {orderId ? (
        <OrderByNumber orderId={orderId} />
      ) : email ? (
        <LoginGate>
          <OrdersByEmail email={email} />
        </LoginGate>
      ) : (
        <NotFoundBox text={t("notFound")} />
      )}
    </div>
  );
}
