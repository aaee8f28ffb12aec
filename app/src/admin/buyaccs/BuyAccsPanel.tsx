import * as Dialog from "@radix-ui/react-dialog";
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { getJson, postJson, type JsonReply } from "../../core/http";
import { useTexts } from "../../core/i18n";
import { ADMIN_GOTO_PANEL_EVENT } from "../core/panel-store";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import "../orders-panels.css";
import "./buyaccs.css";
import {
  balanceThreshold,
  itemTitle,
  money,
  nextSort,
  ordersPath,
  pageCount,
  productsPath,
  purchaseMessage,
  purchaseQuantity,
  settleAll,
  settleMessage,
  shownTime,
  syncPercent,
  syncStep,
  ORDER_PAGE_SIZE,
  PRODUCT_PAGE_SIZE,
  type BuyAccsItem,
  type BuyAccsPage,
  type OrderStatus,
  type OrdersPage,
  type ProductFilters,
  type PurchaseReply,
  type SettleReply,
  type SortField,
  type SyncReply,
  type SyncTotals,
} from "./buyaccs-model";

type Tab = "products" | "orders" | "settings";
type T = (key: string, args?: Record<string, string | number>) => string;

function replyError(reply: JsonReply): string {
  return String(reply.body?.error ?? reply.status);
}

export default function BuyAccsPanel() {
  const t = useTexts("admin");
  const [tab, setTab] = useState<Tab>("products");
  return (
    <section className="admin-panel" data-panel="buyaccs">
      <div className="admin-panel-head">
        <div>
          <h2>
            <span aria-hidden>🛍️</span> {t("baTitle")}
          </h2>
          <p className="admin-muted">{t("baDesc")}</p>
        </div>
      </div>
      <div className="admin-toolbar ba-tabs" role="tablist">
        {(["products", "orders", "settings"] as const).map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`admin-button ${tab === key ? "admin-button-primary" : "admin-button-secondary"}`}
            onClick={() => setTab(key)}
          >
            {t(key === "products" ? "baTabProducts" : key === "orders" ? "baTabOrders" : "baTabSettings")}
          </button>
        ))}
      </div>
      {tab === "products" && <ItemsTab t={t} />}
      {tab === "orders" && <OrdersTab t={t} />}
      {tab === "settings" && <SettingsTab t={t} />}
    </section>
  );
}

// ----------------------------------------------------------------- items --

const START_FILTERS: ProductFilters = {
  page: 1,
  search: "",
  category: "",
  subcategory: "",
  onlyOff: false,
  onlyStock: false,
  sort: null,
};

function ItemsTab({ t }: { t: T }) {
  const session = useAdminSession();
  const [filters, setFilters] = useState(START_FILTERS);
  const [searchText, setSearchText] = useState("");
  const [page, setPage] = useState<BuyAccsPage | null>(null);
  const [open, setOpen] = useState<number | null>(null);
  const [pooling, setPooling] = useState<BuyAccsItem | null>(null);
  const [sync, setSync] = useState<{ line: string; percent: number } | null>(null);
  const stopRef = useRef(false);

  const load = useCallback(async () => {
    try {
      const reply = await getJson(productsPath(filters), {}, session.fetch);
      if (!reply.ok || !reply.body) throw new Error(replyError(reply));
      setPage(reply.body as unknown as BuyAccsPage);
    } catch (error) {
      toast.error(t("baLoadFail") + (error as Error).message);
    }
  }, [filters, session.fetch, t]);

  useEffect(() => {
    void load();
  }, [load]);

  const change = (patch: Partial<ProductFilters>) => setFilters({ ...filters, page: 1, ...patch });
  const sortBy = (field: SortField) => change({ sort: nextSort(filters.sort, field) });
  const sortMark = (field: SortField) =>
    filters.sort?.field === field ? (filters.sort.dir === "asc" ? " ▲" : " ▼") : "";

  const runSync = async () => {
    stopRef.current = false;
    let totals: SyncTotals = { inserted: 0, updated: 0, skipped: 0 };
    let index = 0;
    setSync({ line: "", percent: 0 });
    try {
      for (;;) {
        if (stopRef.current) break;
        const reply = await postJson("/api/buyaccs/sync", { taskIndex: index }, {}, session.fetch);
        const body = (reply.body ?? { error: String(reply.status) }) as SyncReply;
        const step = syncStep(totals, index, body);
        totals = step.totals;
        const total = body.total ?? 0;
        setSync({
          line: t("baSyncProgress", {
            index: index + 1,
            total,
            task: body.task ? `${body.task.platform}:${body.task.subcategory}` : "—",
            inserted: totals.inserted,
            updated: totals.updated,
            skipped: totals.skipped,
          }),
          percent: syncPercent(index, total),
        });
        if (step.error) toast.error(step.error);
        if (step.done)
          toast.success(
            t("baSyncDone", { inserted: totals.inserted, updated: totals.updated, skipped: totals.skipped }),
          );
        if (step.next === null) break;
        index = step.next;
      }
    } catch (error) {
      toast.error(t("baSyncBroken") + (error as Error).message);
    } finally {
      setSync(null);
      void load();
    }
  };

  const facets = page?.facets ?? { categories: [], subcategories: [] };
  const pages = pageCount(page?.filtered ?? 0, PRODUCT_PAGE_SIZE);
  return (
    <div className="admin-card">
      <div className="admin-toolbar ba-filters">
        <input
          className="admin-input"
          aria-label={t("baSearchPh")}
          placeholder={t("baSearchPh")}
          value={searchText}
          onChange={(e) => setSearchText(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && change({ search: searchText })}
        />
        <select
          className="admin-input"
          aria-label={t("baAllCategories")}
          value={filters.category}
          onChange={(e) => change({ category: e.target.value, subcategory: "" })}
        >
          <option value="">{t("baAllCategories")}</option>
          {facets.categories.map((f) => (
            <option key={f.value} value={f.value}>{`${f.value} (${f.count})`}</option>
          ))}
        </select>
        <select
          className="admin-input"
          aria-label={t("baAllSubcategories")}
          value={filters.subcategory}
          onChange={(e) => change({ subcategory: e.target.value })}
        >
          <option value="">{t("baAllSubcategories")}</option>
          {facets.subcategories.map((f) => (
            <option key={f.value} value={f.value}>{`${f.value} (${f.count})`}</option>
          ))}
        </select>
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={filters.onlyOff}
            onChange={(e) => change({ onlyOff: e.target.checked })}
          />
          {t("baOnlyOff")}
        </label>
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={filters.onlyStock}
            onChange={(e) => change({ onlyStock: e.target.checked })}
          />
          {t("baOnlyStock")}
        </label>
        <span className="ba-spacer" />
        {sync ? (
          <>
            <button type="button" className="admin-button admin-button-secondary" disabled>
              {t("baSyncing")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-danger"
              onClick={() => (stopRef.current = true)}
            >
              {t("baStop")}
            </button>
          </>
        ) : (
          <button type="button" className="admin-button admin-button-primary" onClick={() => void runSync()}>
            {t("baSync")}
          </button>
        )}
      </div>
      {sync && (
        <div className="ba-progress" aria-live="polite">
          <div className="ba-progress-bar">
            <span style={{ width: `${sync.percent}%` }} />
          </div>
          <span className="admin-muted">{sync.line}</span>
        </div>
      )}
      {page && (
        <p className="admin-muted">
          {t("baSummary", { total: page.total, enabled: page.enabledCount, filtered: page.filtered })}
        </p>
      )}
      {!page && <div className="admin-skeleton" />}
      {page && page.items.length === 0 && <p className="admin-empty">{t("baEmpty")}</p>}
      {page && page.items.length > 0 && (
        <div className="admin-table-wrap">
          <table className="admin-table ba-table">
            <thead>
              <tr>
                <th>{t("baColTitle")}</th>
                <th>{t("baColSub")}</th>
                <th>
                  <button type="button" className="admin-link" onClick={() => sortBy("price")}>
                    {t("baColPrice") + sortMark("price")}
                  </button>
                </th>
                <th title={t("baLocalNotSortable")}>{t("baColStock")}</th>
                <th>
                  <button type="button" className="admin-link" onClick={() => sortBy("reject_rate")}>
                    {t("baColState") + sortMark("reject_rate")}
                  </button>
                </th>
                <th>
                  <button type="button" className="admin-link" onClick={() => sortBy("synced_at")}>
                    {t("baColSynced") + sortMark("synced_at")}
                  </button>
                </th>
              </tr>
            </thead>
            <tbody>
              {page.items.map((item) => (
                <ItemRow
                  key={item.id}
                  item={item}
                  t={t}
                  open={open === item.id}
                  onToggle={() => setOpen(open === item.id ? null : item.id)}
                  onPool={() => setPooling(item)}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
      {pages > 1 && (
        <Pager t={t} page={filters.page} pages={pages} onPage={(p) => setFilters({ ...filters, page: p })} />
      )}
      {pooling && (
        <PoolDialog
          t={t}
          item={pooling}
          onClose={() => setPooling(null)}
          onAdded={() => {
            setPooling(null);
            void load();
          }}
        />
      )}
    </div>
  );
}

function ItemRow(props: { item: BuyAccsItem; t: T; open: boolean; onToggle(): void; onPool(): void }) {
  const { item, t } = props;
  return (
    <>
      <tr className="ba-row" data-item={item.external_id}>
        <td>
          <button type="button" className="admin-link" aria-expanded={props.open} onClick={props.onToggle}>
            {props.open ? "▾ " : "▸ "}
            {itemTitle(item)}
          </button>
        </td>
        <td>{`${item.category} / ${item.subcategory}`}</td>
        <td>{`$${money(item.price)}`}</td>
        <td data-local-stock={item.local_stock}>{`${item.stock} / ${item.local_stock}`}</td>
        <td>
          <span className={`admin-chip ${item.display_enabled ? "ba-on" : "ba-off"}`}>
            {item.display_enabled ? t("baOn") : t("baOff")}
          </span>
          {item.reject_rate > 0 && t("baReject", { rate: item.reject_rate })}
        </td>
        <td>{shownTime(item.synced_at)}</td>
      </tr>
      {props.open && (
        <tr className="ba-detail">
          <td colSpan={6}>
            <p>
              <span className="admin-muted">{t("baOriginalTitle")}:</span> {item.title}
            </p>
            <p>
              <span className="admin-muted">{t("baGoodsId")}:</span> {item.external_id}
              {item.url && (
                <>
                  {" · "}
                  <a className="admin-link" href={item.url} target="_blank" rel="noreferrer noopener">
                    {t("baViewOnSite")}
                  </a>
                </>
              )}
            </p>
            <p className="admin-muted">{t("baReadOnlyNote")}</p>
            <button type="button" className="admin-button admin-button-secondary" onClick={props.onPool}>
              {t("baPoolImport")}
            </button>
          </td>
        </tr>
      )}
    </>
  );
}

function Pager(props: { t: T; page: number; pages: number; onPage(page: number): void }) {
  const { t, page, pages } = props;
  return (
    <div className="admin-toolbar ba-pager">
      <button
        type="button"
        className="admin-button admin-button-secondary"
        disabled={page <= 1}
        onClick={() => props.onPage(page - 1)}
      >
        {t("baPrev")}
      </button>
      <span className="admin-muted">{t("baPageInfo", { page, pages })}</span>
      <button
        type="button"
        className="admin-button admin-button-secondary"
        disabled={page >= pages}
        onClick={() => props.onPage(page + 1)}
      >
        {t("baNext")}
      </button>
    </div>
  );
}

function PoolDialog(props: { t: T; item: BuyAccsItem; onClose(): void; onAdded(): void }) {
  const { t } = props;
  const session = useAdminSession();
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    try {
      const reply = await postJson(
        "/api/admin/pool/import",
        { target: "buyaccs", id: props.item.id, text },
        {},
        session.fetch,
      );
      if (!reply.ok || !reply.body?.ok) throw new Error(replyError(reply));
      toast.success(
        t("baPoolDone", { added: Number(reply.body.added), duplicates: Number(reply.body.duplicates) }),
      );
      props.onAdded();
    } catch (error) {
      toast.error(t("baPoolFail") + (error as Error).message);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog.Root open onOpenChange={(isOpen) => !isOpen && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content className="admin-dialog" aria-describedby={undefined}>
          <Dialog.Title className="admin-dialog-title">
            {t("baPoolTitle", { title: itemTitle(props.item) })}
          </Dialog.Title>
          <p className="admin-muted">{t("baPoolHint")}</p>
          <textarea
            className="admin-input ba-pool-text"
            aria-label={t("baPoolImport")}
            rows={8}
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <div className="admin-dialog-actions">
            <button type="button" className="admin-button admin-button-secondary" onClick={props.onClose}>
              {t("baCancel")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={busy || !text.trim()}
              onClick={() => void submit()}
            >
              {t("baPoolSubmit")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// ---------------------------------------------------------------- orders --

const STATUS_MARK: Record<OrderStatus, string> = {
  pending: "○ pending",
  paid: "◐ paid",
  delivered: "● delivered",
  failed: "✕ failed",
};

function OrdersTab({ t }: { t: T }) {
  const session = useAdminSession();
  const [status, setStatus] = useState<"all" | OrderStatus>("all");
  const [pageNo, setPageNo] = useState(1);
  const [page, setPage] = useState<OrdersPage | null>(null);
  const [open, setOpen] = useState<number | null>(null);
  const [buying, setBuying] = useState(false);
  const [settling, setSettling] = useState(false);

  const load = useCallback(async () => {
    try {
      const reply = await getJson(ordersPath(status, pageNo), {}, session.fetch);
      if (!reply.ok || !reply.body) throw new Error(replyError(reply));
      setPage(reply.body as unknown as OrdersPage);
    } catch (error) {
      toast.error(t("baLoadFail") + (error as Error).message);
    }
  }, [status, pageNo, session.fetch, t]);

  useEffect(() => {
    void load();
  }, [load]);

  const settle = async (id?: number) => {
    setSettling(true);
    try {
      const outcome = await settleAll(async (body) => {
        const reply = await postJson("/api/buyaccs/settle", body, {}, session.fetch);
        if (!reply.ok || !reply.body?.ok) throw new Error(replyError(reply));
        return reply.body as SettleReply;
      }, id);
      toast.success(settleMessage(outcome, t));
    } catch (error) {
      toast.error(t("baSettleFail") + (error as Error).message);
    } finally {
      setSettling(false);
      void load();
    }
  };

  const counts = page?.counts;
  const pages = pageCount(page?.filtered ?? 0, ORDER_PAGE_SIZE);
  return (
    <div className="admin-card">
      <div className="admin-toolbar ba-filters">
        {(["all", "pending", "paid", "delivered", "failed"] as const).map((key) => (
          <button
            key={key}
            type="button"
            className={`admin-button ${status === key ? "admin-button-primary" : "admin-button-secondary"}`}
            onClick={() => {
              setStatus(key);
              setPageNo(1);
            }}
          >
            {`${key === "all" ? t("baOrdersAll") : STATUS_MARK[key]} (${counts?.[key] ?? 0})`}
          </button>
        ))}
        <span className="ba-spacer" />
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={settling}
          onClick={() => void settle()}
        >
          {t("baSettleAll")}
        </button>
        <button type="button" className="admin-button admin-button-primary" onClick={() => setBuying(true)}>
          {t("baBuy")}
        </button>
      </div>
      {!page && <div className="admin-skeleton" />}
      {page && page.items.length === 0 && <p className="admin-empty">{t("baOrdersEmpty")}</p>}
      {page && page.items.length > 0 && (
        <div className="admin-table-wrap">
          <table className="admin-table ba-table">
            <thead>
              <tr>
                <th>{t("baColTitle")}</th>
                <th>{t("baColQty")}</th>
                <th>{t("baColUnit")}</th>
                <th>{t("baColTotal")}</th>
                <th>{t("baColStatus")}</th>
                <th>{t("baColSupplierNo")}</th>
                <th>{t("baColDelivered")}</th>
                <th>{t("baColCreated")}</th>
              </tr>
            </thead>
            <tbody>
              {page.items.map((order) => (
                <OrderRow
                  key={order.id}
                  t={t}
                  order={order}
                  open={open === order.id}
                  settling={settling}
                  onToggle={() => setOpen(open === order.id ? null : order.id)}
                  onSettle={() => void settle(order.id)}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
      {pages > 1 && <Pager t={t} page={pageNo} pages={pages} onPage={setPageNo} />}
      {buying && (
        <PurchaseDialog
          t={t}
          onClose={() => setBuying(false)}
          onBought={() => {
            setBuying(false);
            void load();
          }}
        />
      )}
    </div>
  );
}

function OrderRow(props: {
  t: T;
  order: OrdersPage["items"][number];
  open: boolean;
  settling: boolean;
  onToggle(): void;
  onSettle(): void;
}) {
  const { t, order } = props;
  return (
    <>
      <tr className="ba-row" data-order={order.id} data-status={order.status}>
        <td>
          <button type="button" className="admin-link" aria-expanded={props.open} onClick={props.onToggle}>
            {(props.open ? "▾ " : "▸ ") + order.title}
          </button>
        </td>
        <td>{order.quantity}</td>
        <td>{money(order.unit_price)}</td>
        <td>{money(order.total_price)}</td>
        <td>
          <span className={`admin-chip ba-status-${order.status}`}>{STATUS_MARK[order.status]}</span>
          {order.status === "paid" && (
            <button
              type="button"
              className="admin-link ba-settle-one"
              disabled={props.settling}
              onClick={props.onSettle}
            >
              {t("baSettleOne")}
            </button>
          )}
        </td>
        <td>{order.supplier_order_no ?? "—"}</td>
        <td>{shownTime(order.delivered_at)}</td>
        <td>{shownTime(order.created_at)}</td>
      </tr>
      {props.open && (
        <tr className="ba-detail">
          <td colSpan={8}>
            {order.status === "delivered" && (
              <p>
                {t("baDeliveredLines", { count: order.delivered_lines })} {t("baDeliveredNote")}
              </p>
            )}
            {order.error && <p className="admin-negative-text">{order.error}</p>}
          </td>
        </tr>
      )}
    </>
  );
}

function PurchaseDialog(props: { t: T; onClose(): void; onBought(): void }) {
  const { t } = props;
  const session = useAdminSession();
  const [search, setSearch] = useState("");
  const [items, setItems] = useState<BuyAccsItem[] | null>(null);
  const [chosen, setChosen] = useState<BuyAccsItem | null>(null);
  const [quantityText, setQuantityText] = useState("1");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      getJson(productsPath({ ...START_FILTERS, search }), {}, session.fetch).then(
        (reply) => live && setItems(((reply.body?.items as BuyAccsItem[]) ?? []).slice(0, 8)),
        () => live && setItems([]),
      );
    }, 350);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [search, session.fetch]);

  const quantity = purchaseQuantity(quantityText);
  const estimate = chosen ? chosen.price * quantity : 0;
  const buy = async () => {
    if (!chosen) return;
    setBusy(true);
    try {
      const reply = await postJson(
        "/api/buyaccs/order",
        { productId: chosen.id, quantity },
        {},
        session.fetch,
      );
      if (!reply.ok || !reply.body?.ok) throw new Error(replyError(reply));
      toast.success(purchaseMessage(quantity, estimate, reply.body as PurchaseReply, t), { duration: 6000 });
      props.onBought();
    } catch (error) {
      toast.error(t("baBuyFail") + (error as Error).message);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(isOpen) => !isOpen && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content className="admin-dialog ba-buy" aria-describedby={undefined}>
          <Dialog.Title className="admin-dialog-title">{t("baBuyTitle")}</Dialog.Title>
          <input
            className="admin-input"
            aria-label={t("baBuySearchPh")}
            placeholder={t("baBuySearchPh")}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {items && items.length === 0 && <p className="admin-empty">{t("baBuyNoMatch")}</p>}
          <ul className="ba-buy-list">
            {(items ?? []).map((item) => (
              <li key={item.id}>
                <button
                  type="button"
                  className={`ba-buy-entry ${chosen?.id === item.id ? "ba-chosen" : ""}`}
                  aria-pressed={chosen?.id === item.id}
                  onClick={() => setChosen(item)}
                >
                  <strong>{itemTitle(item)}</strong>
                  <span className="admin-muted">{` $${money(item.price)} · ${item.stock} / ${item.local_stock}`}</span>
                </button>
              </li>
            ))}
          </ul>
          <label className="orders-field">
            {t("baBuyQty")}
            <input
              className="admin-input"
              inputMode="numeric"
              value={quantityText}
              onChange={(e) => setQuantityText(e.target.value)}
            />
          </label>
          {chosen && (
            <p>
              {t("baBuyEstimate", { total: money(estimate) })}
              <span className="admin-muted">{t("baBuyEstimateNote")}</span>
            </p>
          )}
          <div className="admin-dialog-actions">
            <button type="button" className="admin-button admin-button-secondary" onClick={props.onClose}>
              {t("baCancel")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={!chosen || busy}
              onClick={() => void buy()}
            >
              {t("baBuyConfirm", { total: money(estimate) })}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// -------------------------------------------------------------- settings --

function SettingsTab({ t }: { t: T }) {
  const session = useAdminSession();
  const rpc = useAdminRpc();
  const config = rpc.settings.getBuyaccsConfig.useQuery(undefined);
  const save = rpc.settings.setBuyaccsConfig.useMutation();
  const [balance, setBalance] = useState<Record<string, unknown> | null>(null);
  const [check, setCheck] = useState<string | null>(null);
  const [threshold, setThreshold] = useState<string | null>(null);
  const [key, setKey] = useState("");

  const loadBalance = useCallback(async () => {
    try {
      const reply = await getJson("/api/buyaccs/balance", {}, session.fetch);
      setBalance(reply.body ?? { error: String(reply.status) });
      return reply.body;
    } catch (error) {
      setBalance({ error: (error as Error).message });
      return null;
    }
  }, [session.fetch]);

  useEffect(() => {
    void loadBalance();
  }, [loadBalance]);
  useEffect(() => {
    if (config.data && threshold === null) setThreshold(String(config.data.lowBalanceThresholdUsd ?? 0));
  }, [config.data, threshold]);

  const change = async (input: Parameters<typeof save.mutateAsync>[0], done: string) => {
    try {
      await save.mutateAsync(input);
      toast.success(done);
      return true;
    } catch (error) {
      toast.error((error as Error).message || t("baSaveFail"));
      return false;
    } finally {
      void config.refetch();
    }
  };

  const selfCheck = async () => {
    const body = await loadBalance();
    if (body && typeof body.balance === "number" && !body.error)
      setCheck(t("baCheckOk", { latency: Number(body.latencyMs ?? 0), balance: money(body.balance) }));
    else setCheck(t("baCheckFail", { error: String(body?.error || t("baUnknownError")) }));
  };

  const data = config.data;
  const syncEnabled = data?.syncEnabled ?? true;
  return (
    <div className="ba-settings">
      <div className="admin-card">
        <div className="admin-card-head">
          <h3>{t("baBalanceTitle")}</h3>
          <span className="admin-toolbar">
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => void loadBalance()}
            >
              {t("baRefresh")}
            </button>
            <a
              className="admin-button admin-button-secondary"
              href={data?.balancePageUrl ?? "https://buy-accs.net/balance"}
              target="_blank"
              rel="noreferrer noopener"
            >
              {t("baRecharge")}
            </a>
          </span>
        </div>
        <p className="ba-balance" data-balance>
          {typeof balance?.balance === "number" ? `$${money(balance.balance)}` : "—"}
        </p>
        {typeof balance?.error === "string" && <p className="admin-negative-text">{balance.error}</p>}
        <p className="admin-muted">{t("baRechargeNote")}</p>
      </div>

      <div className="admin-card">
        <h3>{t("baConnTitle")}</h3>
        {data && (
          <>
            <p>{data.configured ? t("baConfigured", { mask: data.apiKeyMasked }) : t("baNotConfigured")}</p>
            <p className="admin-muted">{data.apiKeySource === "db" ? t("baSourceDb") : t("baSourceEnv")}</p>
          </>
        )}
        <p className="admin-muted">
          {t("baProxyNote")}{" "}
          <button
            type="button"
            className="admin-link"
            onClick={() =>
              window.dispatchEvent(new CustomEvent(ADMIN_GOTO_PANEL_EVENT, { detail: "settings" }))
            }
          >
            {t("baGotoSettings")}
          </button>
        </p>
        <p className="admin-muted">{t("baRateLimits")}</p>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => void selfCheck()}
        >
          {t("baSelfCheck")}
        </button>
        {check && <p data-self-check>{check}</p>}
      </div>

      <div className="admin-card">
        <h3>{t("baSwitchesTitle")}</h3>
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={syncEnabled}
            onChange={(e) =>
              void change(
                { syncEnabled: e.target.checked },
                e.target.checked ? t("baSyncOn") : t("baSyncOff"),
              )
            }
          />
          {`${t("baSyncToggle")} · ${syncEnabled ? t("baSyncOn") : t("baSyncOff")}`}
        </label>
        <label className="orders-field">
          {t("baThreshold")}
          <span className="admin-toolbar">
            <input
              className="admin-input"
              inputMode="decimal"
              value={threshold ?? ""}
              onChange={(e) => setThreshold(e.target.value)}
            />
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => {
                const value = balanceThreshold(threshold ?? "");
                if (value === null) toast.error(t("baThresholdBad"));
                else void change({ lowBalanceThresholdUsd: value }, t("baThresholdSaved"));
              }}
            >
              {t("baSave")}
            </button>
          </span>
        </label>
        <label className="orders-field">
          {t("baApiKey")}
          <span className="admin-toolbar">
            <input
              className="admin-input"
              type="password"
              autoComplete="new-password"
              placeholder={data?.configured ? data.apiKeyMasked + t("baKeyKeep") : t("baKeyPrompt")}
              value={key}
              onChange={(e) => setKey(e.target.value)}
            />
            <button
              type="button"
              className="admin-button admin-button-primary"
              onClick={() => {
                if (!key.trim()) {
                  toast.error(t("baKeyNeeded"));
                  return;
                }
                void change({ apiKey: key.trim() }, t("baKeySaved")).then((ok) => {
                  if (ok) {
                    setKey("");
                    void loadBalance();
                  }
                });
              }}
            >
              {t("baSave")}
            </button>
            {data?.apiKeySource === "db" && (
              <button
                type="button"
                className="admin-button admin-button-danger"
                onClick={() => {
                  if (window.confirm(t("baKeyClearConfirm")))
                    void change({ clearApiKey: true }, t("baKeyCleared")).then(() => void loadBalance());
                }}
              >
                {t("baKeyClear")}
              </button>
            )}
          </span>
        </label>
      </div>
    </div>
  );
}
