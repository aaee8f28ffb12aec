import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { accsGet, accsPost } from "./accsmarket-api";
import {
  allowedPaymentSystems,
  cheapestOffer,
  DEFAULT_PAYMENT_SYSTEM,
  distinct,
  errorText,
  expiryEstimate,
  formatCooldown,
  formatCountdown,
  formatOneDecimal,
  formatPrice,
  INITIAL_SORT,
  isExpired,
  isRateLimitNotice,
  keepPaymentChoice,
  marketOrderId,
  offerState,
  paymentAddress,
  PaymentTracker,
  pickerMatches,
  roundTotal,
  shorten,
  splitTitle,
  type AccsAccount,
  type AccsItem,
  type AccsOrder,
  type PartnerOffer,
  type PartnerReply,
  type SortList,
} from "./accsmarket-model";
import { localTime, loginWithToast, SimpleDialog } from "./accsmarket-ui";
import { SortHeader, SyncStateLine } from "./ProductsTab";

type Fetch = typeof fetch;

// Per payment id, for the page's lifetime.
const tracker = new PaymentTracker();

interface Props {
  items: AccsItem[];
  orders: AccsOrder[];
  accounts: AccsAccount[];
  fetchImpl: Fetch;
  now: number;
  reloadOrders: () => Promise<void>;
  reloadStatus: () => Promise<void>;
  setOrders: (orders: AccsOrder[]) => void;
}

export function OrdersTab(props: Props) {
  const [payment, setPayment] = useState<string | null>(null);
  return (
    <div className="accs-orders">
      <QuickOrder {...props} openPayment={setPayment} />
      <OrderHistory {...props} openPayment={setPayment} />
      {payment && <PaymentDialog url={payment} onClose={() => setPayment(null)} />}
    </div>
  );
}

function PaymentDialog({ url, onClose }: { url: string; onClose: () => void }) {
  const t = useTexts("admin");
  return (
    <SimpleDialog title={t("accsPaymentModalTitle")} onClose={onClose} wide>
      <iframe
        className="accs-pay-frame"
        src={url}
        referrerPolicy="no-referrer"
        title={t("accsPaymentModalTitle")}
      />
      <div className="admin-dialog-actions">
        <button type="button" className="admin-button admin-button-secondary" onClick={onClose}>
          {t("accsClosePayment")}
        </button>
      </div>
    </SimpleDialog>
  );
}

function QuickOrder({
  items,
  accounts,
  fetchImpl,
  reloadOrders,
  reloadStatus,
  openPayment,
}: Props & { openPayment: (url: string) => void }) {
  const t = useTexts("admin");
  const [category, setCategory] = useState("");
  const [subcategory, setSubcategory] = useState("");
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<SortList>(INITIAL_SORT);
  const [listOpen, setListOpen] = useState(false);
  const [visible, setVisible] = useState(160);
  const [item, setItem] = useState<AccsItem | null>(null);
  const [partners, setPartners] = useState<PartnerReply | null>(null);
  const [partnerError, setPartnerError] = useState<string | null>(null);
  const [partnerLoading, setPartnerLoading] = useState(false);
  const [offer, setOffer] = useState<PartnerOffer | null>(null);
  const [quantity, setQuantity] = useState(1);
  const [system, setSystem] = useState(DEFAULT_PAYMENT_SYSTEM);
  const [email, setEmail] = useState<string>("");
  const [busy, setBusy] = useState<"" | "sending" | "login">("");
  const [offline, setOffline] = useState(false);
  const [confirmRefresh, setConfirmRefresh] = useState(false);
  const picker = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (email || accounts.length === 0) return;
    setEmail((accounts.find((a) => a.sessionValid) ?? accounts[0])!.email);
  }, [accounts, email]);

  useEffect(() => {
    if (!listOpen) return;
    const close = (event: MouseEvent) => {
      if (picker.current && !picker.current.contains(event.target as Node)) setListOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [listOpen]);

  const categories = useMemo(() => distinct(items.map((i) => i.category)), [items]);
  const subcategories = useMemo(
    () => distinct(items.filter((i) => !category || i.category === category).map((i) => i.subcategory)),
    [items, category],
  );
  const matches = useMemo(
    () => pickerMatches(items, category, subcategory, search, sort),
    [items, category, subcategory, search, sort],
  );
  const total = offer ? roundTotal(offer.price, quantity) : 0;
  const allowed = allowedPaymentSystems(total);
  useEffect(() => setSystem((s) => keepPaymentChoice(s, total)), [total]);
  const account = accounts.find((a) => a.email === email) ?? null;

  const takeOffers = (reply: PartnerReply) => {
    setPartners(reply);
    const cheapest = cheapestOffer(reply.partners.filter((p) => offerState(p, 1) === "ok"));
    setOffer(cheapest);
  };

  const loadPartners = useCallback(
    async (chosen: AccsItem) => {
      setPartnerLoading(true);
      setPartnerError(null);
      try {
        const reply = await accsGet<PartnerReply>(
          fetchImpl,
          `/api/accsmarket/products/partners?productId=${chosen.external_id}`,
        );
        if (reply.ok && reply.body) takeOffers(reply.body);
        else
          setPartnerError(
            errorText(reply.body as Record<string, unknown> | null, t("accsPartnerLoadFailed"), reply.status),
          );
      } catch {
        setPartnerError(t("accsPartnerLoadFailed"));
      } finally {
        setPartnerLoading(false);
      }
    },
    [fetchImpl, t],
  );

  const refreshPartners = async () => {
    if (!item) return;
    setConfirmRefresh(false);
    setPartnerLoading(true);
    setPartnerError(null);
    try {
      const reply = await accsPost<PartnerReply>(fetchImpl, "/api/accsmarket/products/partners", {
        productId: item.external_id,
      });
      if (reply.ok && reply.body) {
        takeOffers(reply.body);
        if (reply.body.degraded || reply.body.error) {
          const message = reply.body.error ?? t("accsPartnerFetchFailed");
          setPartnerError(message);
          toast.error(message);
        } else toast.success(t("accsPartnerRefreshSuccess"));
      } else {
        const message = errorText(
          reply.body as Record<string, unknown> | null,
          t("accsPartnerFetchFailed"),
          reply.status,
        );
        setPartnerError(message);
        toast.error(message);
      }
    } finally {
      setPartnerLoading(false);
    }
  };

  const choose = (chosen: AccsItem) => {
    setItem(chosen);
    setListOpen(false);
    setQuantity(1);
    setPartners(null);
    setOffer(null);
    void loadPartners(chosen);
  };

  const place = async () => {
    if (!item || !account || !offer) {
      toast.error(t("accsOrderFillAll"));
      return;
    }
    if (partnerLoading) {
      toast.error(t("accsPartnerLoading"));
      return;
    }
    if (partnerError) {
      toast.error(partnerError);
      return;
    }
    if (!account.sessionValid) {
      setOffline(true);
      return;
    }
    setBusy("sending");
    try {
      const reply = await accsPost(fetchImpl, "/api/accsmarket/order", {
        productId: item.external_id,
        quantity,
        email: account.email,
        paymentSystem: system,
        partnerId: offer.partner_id,
      });
      if (reply.ok && reply.body && "balance" in reply.body) {
        toast.success(t("accsBalancePaid"));
        await reloadOrders();
      } else if (reply.ok && reply.body && typeof reply.body["paymentUrl"] === "string") {
        toast.success(t("accsOrderSuccess"));
        openPayment(reply.body["paymentUrl"]);
        await reloadOrders();
      } else if (reply.status === 401 && reply.body?.["error"] === "no session") {
        setOffline(true);
      } else if (reply.status === 409 && Array.isArray(reply.body?.["partners"])) {
        const fresh = reply.body["partners"] as PartnerOffer[];
        setPartners((p) => (p ? { ...p, partners: fresh } : p));
        setOffer(cheapestOffer(fresh.filter((p) => offerState(p, quantity) === "ok")));
        toast.error(String(reply.body["error"] ?? t("accsPartnerChanged")));
      } else {
        toast.error(String(reply.body?.["error"] ?? t("accsOrderFail")));
      }
    } catch {
      toast.error(t("accsOrderFail"));
    } finally {
      setBusy("");
    }
  };

  const loginAndPlace = async () => {
    if (!account) return;
    setOffline(false);
    setBusy("login");
    const ok = await loginWithToast(fetchImpl, t, { email: account.email });
    setBusy("");
    if (!ok) return;
    await reloadStatus();
    if (item) await loadPartners(item);
    // The status reload brings the valid session; place with it.
    account.sessionValid = true;
    await place();
  };

  const maxQty = item?.stock && item.stock > 0 ? item.stock : 9999;
  const global = partners?.globalSyncState;
  const cooling = global && !global.autoRefreshAllowed && global.cooldownUntil != null;
  const needRefresh =
    partners?.source === "db" &&
    global?.autoRefreshAllowed &&
    partners.partners.length === 0 &&
    partners.syncState.status !== "empty";

  return (
    <section className="admin-card accs-quick">
      <div className="admin-card-head">
        <h3>{t("accsQuickOrder")}</h3>
      </div>
      <div className="accs-filters">
        <select
          className="admin-input"
          aria-label={t("accsAllCategories")}
          value={category}
          onChange={(e) => {
            setCategory(e.target.value);
            setSubcategory("");
          }}
        >
          <option value="">{t("accsAllCategories")}</option>
          {categories.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <select
          className="admin-input"
          aria-label={t("accsAllSubcategories")}
          value={subcategory}
          onChange={(e) => setSubcategory(e.target.value)}
        >
          <option value="">{t("accsAllSubcategories")}</option>
          {subcategories.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <span className="accs-sorts">
          {(["local_stock", "stock", "price", "rating", "sales"] as const).map((field) => (
            <SortHeader
              key={field}
              sort={sort}
              setSort={setSort}
              field={field}
              label={t(
                {
                  local_stock: "accsColLocalStock",
                  stock: "accsColStock",
                  price: "accsColPrice",
                  rating: "accsColRating",
                  sales: "accsColSales",
                }[field],
              )}
            />
          ))}
        </span>
      </div>
      <div className="accs-picker" ref={picker}>
        <label className="admin-field">
          <span>{t("accsSelectProduct")}</span>
          <input
            className="admin-input"
            data-testid="accs-picker-search"
            placeholder={t("accsSearchPlaceholder")}
            value={listOpen ? search : item ? splitTitle(item.title).name : search}
            onFocus={() => {
              setListOpen(true);
              setVisible(160);
            }}
            onChange={(e) => {
              setSearch(e.target.value);
              setListOpen(true);
            }}
          />
        </label>
        {listOpen && (
          <div
            className="accs-picker-list"
            role="listbox"
            onScroll={(e) => {
              const el = e.currentTarget;
              const lastVisible = Math.floor((el.scrollTop + el.clientHeight) / 72);
              if (visible - lastVisible <= 80 && visible < matches.length) setVisible(visible + 80);
            }}
          >
            {matches.slice(0, visible).map((m) => {
              const { name, description } = splitTitle(m.title);
              return (
                <button
                  key={m.external_id}
                  type="button"
                  role="option"
                  aria-selected={item?.external_id === m.external_id}
                  className="accs-picker-entry"
                  data-testid="accs-picker-entry"
                  onClick={() => choose(m)}
                >
                  <strong>{m.display_label_zh || name || `#${m.external_id}`}</strong>
                  <span className="admin-muted">{shorten(description, 84)}</span>
                  <span>
                    {formatPrice(m.price)} · {m.stock} pcs
                    {m.rating > 0 ? ` · ⭐${formatOneDecimal(m.rating)}` : ""}
                  </span>
                </button>
              );
            })}
            {visible < matches.length && (
              <button
                type="button"
                className="admin-button admin-button-secondary"
                onClick={() => setVisible(visible + 80)}
              >
                {t("accsShowMore")} {visible}/{matches.length}
              </button>
            )}
          </div>
        )}
      </div>
      {item && (
        <div className="accs-order-form">
          {partnerLoading && <p className="admin-muted">{t("accsPartnerLoading")}</p>}
          {partnerError && <p className="accs-warning">⚠ {partnerError}</p>}
          {partners && <SyncStateLine reply={partners} />}
          {global?.lastSyncedAt && (
            <p className="admin-muted">
              {t("accsPartnerGlobalLastSynced", { time: localTime(global.lastSyncedAt) })}
            </p>
          )}
          {cooling && <p className="accs-warning">{t("accsPartnerCooldownHint")}</p>}
          {needRefresh && <p className="accs-warning">{t("accsPartnerRefreshRequired")}</p>}
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={partnerLoading}
            onClick={() => (cooling ? setConfirmRefresh(true) : void refreshPartners())}
          >
            {t("accsPartnerRefresh")}
          </button>
          {partners && partners.partners.length === 0 && (
            <p className="admin-muted">{t("accsNoPartnerLive")}</p>
          )}
          <ul className="accs-offers accs-offer-choice" data-testid="accs-offers">
            {(partners?.partners ?? []).map((p) => {
              const state = offerState(p, quantity);
              return (
                <li key={p.partner_id}>
                  <label>
                    <input
                      type="radio"
                      name="accs-offer"
                      disabled={state !== "ok"}
                      checked={offer?.partner_id === p.partner_id}
                      onChange={() => setOffer(p)}
                    />
                    #{p.partner_id} · {p.qty} pcs · ${p.price.toFixed(3)}
                    {state === "soldOut" && <em> {t("accsPartnerSoldOut")}</em>}
                    {state === "insufficient" && <em> {t("accsPartnerInsufficient")}</em>}
                  </label>
                </li>
              );
            })}
          </ul>
          <div className="accs-form-grid">
            <label className="admin-field">
              <span>{t("accsQty")}</span>
              <input
                className="admin-input"
                type="number"
                min={1}
                max={maxQty}
                value={quantity}
                onChange={(e) =>
                  setQuantity(Math.max(1, Math.min(maxQty, Math.trunc(Number(e.target.value) || 1))))
                }
              />
            </label>
            <div className="admin-field">
              <span>{t("accsColTotal")}</span>
              <strong data-testid="accs-total">${total.toFixed(3)}</strong>
            </div>
            <label className="admin-field">
              <span>{t("accsPayment")}</span>
              <select
                className="admin-input"
                data-testid="accs-payment"
                value={system}
                onChange={(e) => setSystem(e.target.value)}
              >
                {allowed.map((s) => (
                  <option key={s.value} value={s.value}>
                    {s.label} · min ${s.minimum}
                  </option>
                ))}
              </select>
            </label>
            <label className="admin-field">
              <span>{t("accsEmail")}</span>
              <select className="admin-input" value={email} onChange={(e) => setEmail(e.target.value)}>
                {accounts.map((a) => (
                  <option key={a.id} value={a.email}>
                    {a.sessionValid ? "●" : "○"} {a.email}
                  </option>
                ))}
              </select>
            </label>
          </div>
          {system === "34" && account && (
            <p className="admin-muted">
              {account.balance == null
                ? t("accsBalanceUnknown")
                : account.balance >= total
                  ? t("accsBalanceSufficient")
                  : t("accsBalanceInsufficient")}
            </p>
          )}
          <button
            type="button"
            className="admin-button admin-button-primary"
            data-testid="accs-place-order"
            disabled={busy !== ""}
            onClick={() => void place()}
          >
            {busy === "sending"
              ? t("accsOrderSubmitting")
              : busy === "login"
                ? t("accsLoginInProgress")
                : t("accsPlaceOrder")}
          </button>
        </div>
      )}
      {offline && account && (
        <SimpleDialog title={t("accsOrderOfflineTitle")} onClose={() => setOffline(false)}>
          <p className="admin-dialog-text">{t("accsOrderOfflineBody", { email: account.email })}</p>
          <div className="admin-dialog-actions">
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => setOffline(false)}
            >
              {t("accsOrderOfflineCancel")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              onClick={() => void loginAndPlace()}
            >
              {t("accsOrderOfflineConfirm")}
            </button>
          </div>
        </SimpleDialog>
      )}
      {confirmRefresh && (
        <SimpleDialog title={t("accsPartnerRefreshConfirmTitle")} onClose={() => setConfirmRefresh(false)}>
          <p className="admin-dialog-text">{t("accsPartnerRefreshConfirmBody")}</p>
          <p className="admin-muted">
            {t("accsPartnerCooldownUntil", { time: localTime(global?.cooldownUntil) })}
          </p>
          <div className="admin-dialog-actions">
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => setConfirmRefresh(false)}
            >
              {t("accsOrderOfflineCancel")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              onClick={() => void refreshPartners()}
            >
              {t("accsPartnerRefresh")}
            </button>
          </div>
        </SimpleDialog>
      )}
    </section>
  );
}

function statusKey(order: AccsOrder, now: number): string {
  if (isExpired(order, now)) return "accsStatusExpired";
  return {
    pending: "accsStatusPending",
    paid: "accsStatusPaid",
    delivered: "accsStatusDelivered",
    failed: "accsStatusFailed",
  }[order.status];
}

function OrderHistory({
  orders,
  fetchImpl,
  now,
  reloadOrders,
  reloadStatus,
  setOrders,
  openPayment,
}: Props & { openPayment: (url: string) => void }) {
  const t = useTexts("admin");
  const [shownKami, setShownKami] = useState<Set<number>>(new Set());
  const [details, setDetails] = useState<Set<number>>(new Set());
  const ordersRef = useRef(orders);
  ordersRef.current = orders;

  const patch = useCallback(
    (paymentId: string, body: Record<string, unknown>) => {
      setOrders(
        ordersRef.current.map((o) =>
          o.payment_id === paymentId
            ? {
                ...o,
                ...(typeof body["status"] === "string" && { status: body["status"] as AccsOrder["status"] }),
                ...("expire_estimate_at" in body && {
                  expire_estimate_at: body["expire_estimate_at"] as number | null,
                }),
                ...(body["raw_response"] && typeof body["raw_response"] === "object"
                  ? { raw_response: body["raw_response"] as Record<string, unknown> }
                  : {}),
              }
            : o,
        ),
      );
    },
    [setOrders],
  );

  const lookUpInfo = useCallback(
    async (paymentId: string) => {
      const body = await tracker.lookUp(paymentId, "info", () =>
        accsGet(fetchImpl, `/api/accsmarket/payment-info?paymentId=${encodeURIComponent(paymentId)}`),
      );
      if (body) patch(paymentId, body);
      return body;
    },
    [fetchImpl, patch],
  );

  // Every 5 s: expired estimates looked up again, one pass at a time.
  useEffect(() => {
    let running = false;
    const pass = async () => {
      if (running || document.visibilityState !== "visible") return;
      running = true;
      try {
        for (const order of ordersRef.current) {
          const id = order.payment_id;
          const at = expiryEstimate(order);
          if (
            order.status !== "pending" ||
            !id ||
            at == null ||
            at > Date.now() ||
            !tracker.canLookUp(id, "info")
          )
            continue;
          const info = await lookUpInfo(id);
          if (info?.["status"] === "pending" && tracker.canLookUp(id, "estimate")) {
            const estimate = await tracker.lookUp(id, "estimate", () =>
              accsGet(fetchImpl, `/api/accsmarket/payment-estimate?paymentId=${encodeURIComponent(id)}`),
            );
            if (estimate) patch(id, estimate);
          }
        }
      } finally {
        running = false;
      }
    };
    const timer = window.setInterval(() => void pass(), 5000);
    return () => window.clearInterval(timer);
  }, [fetchImpl, lookUpInfo, patch]);

  // Every 30 s: pending and undelivered payments in parallel, then the list.
  useEffect(() => {
    const pass = async () => {
      if (document.visibilityState !== "visible") return;
      const due = ordersRef.current.filter(
        (o) =>
          o.payment_id &&
          (o.status === "pending" || (o.status === "paid" && !o.delivered_data)) &&
          tracker.canLookUp(o.payment_id, "info"),
      );
      await Promise.all(due.map((o) => lookUpInfo(o.payment_id!)));
      await reloadOrders();
    };
    const timer = window.setInterval(() => void pass(), 30_000);
    const onVisible = () => document.visibilityState === "visible" && void reloadOrders();
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [lookUpInfo, reloadOrders]);

  const syncOrders = async () => {
    const reply = await accsPost(fetchImpl, "/api/accsmarket/reconcile");
    if (reply.ok && reply.body?.["success"])
      toast.success(
        t("accsSyncOrdersDone", {
          imported: Number(reply.body["imported"] ?? 0),
          delivered: Number(reply.body["delivered"] ?? 0),
        }),
      );
    else toast.error(errorText(reply.body, t("accsSyncOrdersFail"), reply.status));
    await Promise.all([reloadOrders(), reloadStatus()]);
  };

  const retryDelivery = async (order: AccsOrder) => {
    if (order.payment_id) {
      tracker.reset(order.payment_id);
      await lookUpInfo(order.payment_id);
      await reloadOrders();
      return;
    }
    const id = toast.loading(t("accsRedelivering"));
    const reply = await accsPost(fetchImpl, "/api/accsmarket/redeliver", { id: order.id });
    if (reply.ok && reply.body?.["success"]) toast.success(t("accsRedeliverSuccess"), { id });
    else toast.error(String(reply.body?.["reason"] ?? t("accsRedeliverFailed")), { id });
    await reloadOrders();
  };

  const copy = (text: string, message: string) => {
    void navigator.clipboard?.writeText(text).then(() => toast.success(message));
  };

  const toggle = (set: Set<number>, id: number, update: (s: Set<number>) => void) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    update(next);
  };

  return (
    <section className="admin-card accs-history">
      <div className="admin-card-head">
        <h3>{t("accsOrderHistory")}</h3>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => void syncOrders()}
        >
          {t("accsSyncOrders")}
        </button>
      </div>
      {orders.length === 0 ? (
        <p className="admin-muted accs-empty">{t("accsNoOrders")}</p>
      ) : (
        <div className="admin-table-wrap">
          <table className="admin-table accs-table" data-testid="accs-orders">
            <thead>
              <tr>
                <th>{t("accsColOrderId")}</th>
                <th>{t("accsColPaymentId")}</th>
                <th>{t("accsColTitle")}</th>
                <th>{t("accsColQty")}</th>
                <th>{t("accsColTotal")}</th>
                <th>{t("accsColStatus")}</th>
                <th>{t("accsColCountdown")}</th>
                <th>{t("accsColPaymentLink")}</th>
                <th>{t("accsColKami")}</th>
                <th>{t("accsColTime")}</th>
              </tr>
            </thead>
            <tbody>
              {orders.map((order) => {
                const marketId = marketOrderId(order);
                const expired = isExpired(order, now);
                const cooldown = order.payment_id ? (tracker.cooldown.get(order.payment_id) ?? 0) - now : 0;
                const estimate = expiryEstimate(order);
                const notice = isRateLimitNotice(order.delivered_data);
                const raw = order.raw_response ?? {};
                const rows = [
                  <tr
                    key={order.id}
                    data-status={order.status}
                    className={expired ? "accs-expired" : undefined}
                    data-testid="accs-order"
                  >
                    <td>
                      #{order.external_id ?? order.id}
                      {marketId && <div className="admin-muted">AM #{marketId}</div>}
                    </td>
                    <td>
                      {order.payment_id ? (
                        <button
                          type="button"
                          className="admin-link"
                          onClick={() => toggle(details, order.id, setDetails)}
                        >
                          #{order.payment_id}
                        </button>
                      ) : (
                        "—"
                      )}
                    </td>
                    <td>{splitTitle(order.product_title).name}</td>
                    <td>{order.quantity}</td>
                    <td>${order.total_price.toFixed(2)}</td>
                    <td data-testid="accs-order-status">{t(statusKey(order, now))}</td>
                    <td>
                      {order.status !== "pending" ? (
                        "—"
                      ) : cooldown > 0 ? (
                        <span title={t("accsPaymentRefreshLimitedTitle")}>
                          {t("accsPaymentRefreshLimitedUntil", { time: formatCooldown(cooldown) })}
                        </span>
                      ) : estimate == null ? (
                        "—"
                      ) : (
                        (formatCountdown(estimate - now) ?? t("accsCountdownRefreshing"))
                      )}
                    </td>
                    <td>
                      {order.payment_url ? (
                        <button
                          type="button"
                          className="admin-link"
                          onClick={() => {
                            if (order.payment_id) tracker.reset(order.payment_id);
                            openPayment(paymentAddress(order.payment_url!, order.payment_id));
                          }}
                        >
                          {t("accsOpenPayment")}
                        </button>
                      ) : (
                        "—"
                      )}
                    </td>
                    <td>
                      {notice ? (
                        <span>
                          {t("accsKamiRetry")}{" "}
                          <button
                            type="button"
                            className="admin-link"
                            onClick={() => void retryDelivery(order)}
                          >
                            {t("accsRetryDeliver")}
                          </button>
                        </span>
                      ) : order.delivered_data ? (
                        <span>
                          <button
                            type="button"
                            className="admin-link"
                            onClick={() => toggle(shownKami, order.id, setShownKami)}
                          >
                            {shownKami.has(order.id) ? t("accsHideKami") : t("accsShowKami")}
                          </button>{" "}
                          <button
                            type="button"
                            className="admin-link"
                            onClick={() => copy(order.delivered_data!, t("accsKamiCopied"))}
                          >
                            {t("accsCopyKami")}
                          </button>
                        </span>
                      ) : order.status === "delivered" ? (
                        "—"
                      ) : order.status === "paid" ? (
                        <span title={order.deliver_error ?? undefined}>
                          {order.deliver_error ? t("accsKamiRetry") : t("accsKamiPending")}{" "}
                          <button
                            type="button"
                            className="admin-link"
                            onClick={() => void retryDelivery(order)}
                          >
                            {t("accsRetryDeliver")}
                          </button>
                        </span>
                      ) : (
                        "—"
                      )}
                    </td>
                    <td>{localTime(order.payment_created_at ?? order.created_at)}</td>
                  </tr>,
                ];
                if (shownKami.has(order.id) && order.delivered_data && !notice)
                  rows.push(
                    <tr key={`${order.id}-kami`}>
                      <td colSpan={10}>
                        <textarea
                          className="admin-input accs-kami"
                          readOnly
                          data-testid="accs-kami"
                          rows={Math.min(6, Math.max(2, order.delivered_data.split("\n").length))}
                          value={order.delivered_data}
                          onClick={(e) => e.currentTarget.select()}
                        />
                      </td>
                    </tr>,
                  );
                if (details.has(order.id))
                  rows.push(
                    <tr key={`${order.id}-details`} className="accs-details">
                      <td colSpan={10}>
                        <dl>
                          <dt>{t("accsColPayAddress")}</dt>
                          <dd>
                            {order.crypto_address ?? String(raw["pay_address"] ?? "—")}{" "}
                            {order.crypto_address && (
                              <button
                                type="button"
                                className="admin-link"
                                onClick={() => copy(order.crypto_address!, t("accsCopied"))}
                              >
                                📋
                              </button>
                            )}
                          </dd>
                          <dt>{t("accsColPayAmount")}</dt>
                          <dd>
                            {order.crypto_amount ?? String(raw["pay_amount"] ?? "—")} ·{" "}
                            {order.crypto_currency ?? String(raw["pay_currency"] ?? "")}
                          </dd>
                          <dt>{t("accsColActuallyPaid")}</dt>
                          <dd>{String(raw["actually_paid"] ?? "—")}</dd>
                          <dt>{t("accsColOutcomeAmount")}</dt>
                          <dd>
                            {String(raw["outcome_amount"] ?? "—")} {String(raw["outcome_currency"] ?? "")}
                          </dd>
                          <dt>{t("accsColPurchaseId")}</dt>
                          <dd>{String(raw["purchase_id"] ?? "—")}</dd>
                          <dt>{t("accsColExpireAt")}</dt>
                          <dd>{localTime(estimate)}</dd>
                          <dt>{t("accsColAccsOrderId")}</dt>
                          <dd>{marketId ?? "—"}</dd>
                          {raw["payin_extra_id"] != null && (
                            <>
                              <dt>payin_extra_id</dt>
                              <dd>{String(raw["payin_extra_id"])}</dd>
                            </>
                          )}
                        </dl>
                        {order.delivered_data && !notice ? (
                          <p>
                            {t("accsColKami")} ({localTime(order.delivered_at)}){" "}
                            <button
                              type="button"
                              className="admin-link"
                              onClick={() => copy(order.delivered_data!, t("accsKamiCopied"))}
                            >
                              {t("accsCopyKami")}
                            </button>
                          </p>
                        ) : order.deliver_error ? (
                          <p className="accs-warning">
                            {t("accsKamiError")}:{order.deliver_error}
                          </p>
                        ) : null}
                      </td>
                    </tr>,
                  );
                return rows;
              })}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
