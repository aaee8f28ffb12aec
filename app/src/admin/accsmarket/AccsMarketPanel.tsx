import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { useAdminTab } from "../core/AdminRouteProvider";
import { useAdminSession } from "../core/session-context";
import "./accsmarket.css";
import { accsDelete, accsGet, accsPost } from "./accsmarket-api";
import { localTime, loginWithToast, SimpleDialog } from "./accsmarket-ui";
import {
  errorText,
  recentlyBlocked,
  statusDot,
  syncPercent,
  type AccsAccount,
  type AccsItem,
  type AccsOrder,
  type AccsStatus,
  type SyncProgress,
} from "./accsmarket-model";
import { OrdersTab } from "./OrdersTab";
import { ProductsTab } from "./ProductsTab";
import { RechargeDialog } from "./RechargeDialog";

type Fetch = typeof fetch;

const TABS = {
  panel: "accsmarket",
  allowed: ["products", "orders", "settings"],
  defaultTab: "products",
} as const;

// Kept for the page's lifetime: reopening the panel shows them at once.
const cache: { status: AccsStatus | null; items: AccsItem[] | null; orders: AccsOrder[] | null } = {
  status: null,
  items: null,
  orders: null,
};

/** One second of wall clock, for every countdown. */
function useClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

export default function AccsMarketPanel() {
  const t = useTexts("admin");
  const session = useAdminSession();
  const fetchImpl = session.fetch;
  const [tab, setTab] = useAdminTab(TABS);
  const now = useClock();
  const [status, setStatus] = useState(cache.status);
  const [items, setItems] = useState(cache.items);
  const [orders, setOrders] = useState(cache.orders);
  const [refreshing, setRefreshing] = useState(false);
  const [progress, setProgress] = useState<SyncProgress | null>(null);
  const [resume, setResume] = useState<SyncProgress["lastIncomplete"] | null>(null);
  const [recharge, setRecharge] = useState<AccsAccount | null>(null);
  const syncing = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A failed load keeps the last content; the refresh button reports it.
  const loadStatus = useCallback(async () => {
    try {
      const reply = await accsGet<AccsStatus>(fetchImpl, "/api/accsmarket/status");
      if (reply.ok && reply.body) setStatus((cache.status = reply.body));
      else
        toast.error(errorText(reply.body as Record<string, unknown> | null, t("accsRefresh"), reply.status));
    } catch (error) {
      toast.error((error as Error).message);
    }
  }, [fetchImpl, t]);
  const loadItems = useCallback(async () => {
    try {
      const reply = await accsGet<AccsItem[]>(fetchImpl, "/api/accsmarket/products");
      if (reply.ok && Array.isArray(reply.body)) setItems((cache.items = reply.body));
    } catch {
      // Kept as it was.
    }
  }, [fetchImpl]);
  const loadOrders = useCallback(async () => {
    try {
      const reply = await accsGet<AccsOrder[]>(fetchImpl, "/api/accsmarket/orders");
      if (reply.ok && Array.isArray(reply.body)) setOrders((cache.orders = reply.body));
    } catch {
      // Kept as it was.
    }
  }, [fetchImpl]);
  const refreshAll = useCallback(async () => {
    setRefreshing(true);
    try {
      await Promise.all([loadStatus(), loadItems(), loadOrders()]);
    } catch (error) {
      toast.error(String((error as Error).message));
    } finally {
      setRefreshing(false);
    }
  }, [loadStatus, loadItems, loadOrders]);

  useEffect(() => {
    void refreshAll();
  }, [refreshAll]);

  const runSync = useCallback(
    async (reset: boolean) => {
      if (syncing.current) return;
      syncing.current = true;
      setResume(null);
      setProgress({ total: 0, done: 0, current: "", finished: false });
      // One request starts the sync, which runs on in the service; the panel
      // only watches. Asking again once it has finished would start another.
      let last: SyncProgress | null = null;
      try {
        let reply = await accsPost<SyncProgress>(fetchImpl, `/api/accsmarket/sync${reset ? "?reset=1" : ""}`);
        while (mounted.current) {
          if (!reply.ok || !reply.body) {
            const body = reply.body as Record<string, unknown> | null;
            toast.error(String(body?.["message"] ?? body?.["error"] ?? t("accsSyncFail")));
            break;
          }
          last = reply.body;
          setProgress(reply.body);
          if (reply.body.finished) break;
          await new Promise((resolve) => window.setTimeout(resolve, 1000));
          reply = await accsGet<SyncProgress>(fetchImpl, "/api/accsmarket/sync");
        }
      } catch (error) {
        toast.error((error as Error).message || t("accsSyncFail"));
      } finally {
        syncing.current = false;
      }
      if (!last?.finished || !mounted.current) return;
      const healed = last.titlesHealed ? ` · ${t("accsSyncHealed", { count: last.titlesHealed })}` : "";
      if (last.stoppedReason) toast.error(`${t("accsSyncFail")}: ${last.stoppedReason}`);
      else
        toast.success(
          t("accsSyncDone", {
            count: last.productsWritten || last.productCount || cache.items?.length || 0,
          }) + healed,
        );
      await Promise.all([loadItems(), loadStatus()]);
      window.setTimeout(() => mounted.current && setProgress(null), 3000);
    },
    [fetchImpl, t, loadItems, loadStatus],
  );

  // An unfinished sync from before: offer to go on.
  useEffect(() => {
    if (syncing.current) return;
    accsGet<SyncProgress>(fetchImpl, "/api/accsmarket/sync")
      .then((r) => {
        if (!r.ok || !r.body) return;
        if (r.body.finished === false) void runSync(false);
        else if (r.body.lastIncomplete) setResume(r.body.lastIncomplete);
      })
      .catch(() => {});
  }, [fetchImpl, runSync]);

  const accounts = status?.accounts ?? [];
  const dot = statusDot(accounts, now);
  const dotLabel =
    dot === "blocked" ? t("accsCfBlockedTitle") : dot === "online" ? t("accsOnline") : t("accsOffline");

  return (
    <section className="admin-panel accs-panel" data-panel="accsmarket">
      <header className="admin-panel-head accs-head">
        <div>
          <h2>
            {t("accsTitle")}{" "}
            <span className="accs-dot" data-state={dot} title={dotLabel} aria-label={dotLabel} />
          </h2>
          <p className="admin-muted">{t("accsDesc")}</p>
        </div>
        <div className="accs-head-actions">
          <span className="admin-chip">
            {t("accsProductCount", { count: status?.productCount ?? items?.length ?? 0 })}
          </span>
          {refreshing && status && <span className="admin-muted">{t("accsRefreshing")}</span>}
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => void refreshAll()}
          >
            {t("accsRefresh")}
          </button>
          <button
            type="button"
            className="admin-button admin-button-primary"
            data-testid="accs-sync"
            disabled={progress !== null && !progress.finished}
            onClick={() => void runSync(false)}
          >
            {progress && !progress.finished ? t("accsSyncing") : t("accsSync")}
          </button>
        </div>
      </header>
      {progress && (
        <div className="accs-progress" data-testid="accs-sync-progress">
          <div className="accs-progress-bar">
            <div style={{ width: `${syncPercent(progress)}%` }} />
          </div>
          <span>
            {syncPercent(progress)}% {progress.current}
            {progress.titlesHealed ? ` · ${t("accsSyncHealed", { count: progress.titlesHealed })}` : ""}
          </span>
        </div>
      )}
      <div className="accs-tabs" role="tablist">
        {(["products", "orders", "settings"] as const).map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className="accs-tab"
            onClick={() => setTab(key)}
          >
            {t(
              key === "products" ? "accsTabProducts" : key === "orders" ? "accsTabOrders" : "accsTabSettings",
            )}
          </button>
        ))}
      </div>
      {!status && !items && refreshing ? (
        <div className="admin-skeleton accs-skeleton" />
      ) : tab === "products" ? (
        <ProductsTab items={items ?? []} fetchImpl={fetchImpl} now={now} />
      ) : tab === "orders" ? (
        <OrdersTab
          items={items ?? []}
          orders={orders ?? []}
          accounts={accounts}
          fetchImpl={fetchImpl}
          now={now}
          reloadOrders={loadOrders}
          reloadStatus={loadStatus}
          setOrders={(next) => setOrders((cache.orders = next))}
        />
      ) : (
        <SettingsTab
          status={status}
          fetchImpl={fetchImpl}
          now={now}
          reloadStatus={loadStatus}
          onRecharge={setRecharge}
        />
      )}
      {resume && (
        <SimpleDialog title={t("accsSyncResumeTitle")} onClose={() => setResume(null)}>
          <p className="admin-dialog-text">
            {t("accsSyncResumeBody", {
              platform: resume.currentTaskPlatform,
              subcat: resume.currentTaskSubcat,
              index: resume.taskIndex,
              time: localTime(resume.updatedAt),
            })}
          </p>
          <div className="admin-dialog-actions">
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => void runSync(true)}
            >
              {t("accsSyncResumeRestart")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              onClick={() => void runSync(false)}
            >
              {t("accsSyncResumeContinue")}
            </button>
          </div>
        </SimpleDialog>
      )}
      {recharge && (
        <RechargeDialog
          account={recharge}
          fetchImpl={fetchImpl}
          onClose={() => setRecharge(null)}
          onArrived={loadStatus}
        />
      )}
    </section>
  );
}

function SettingsTab({
  status,
  fetchImpl,
  now,
  reloadStatus,
  onRecharge,
}: {
  status: AccsStatus | null;
  fetchImpl: Fetch;
  now: number;
  reloadStatus: () => Promise<void>;
  onRecharge: (account: AccsAccount) => void;
}) {
  const t = useTexts("admin");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const accounts = status?.accounts ?? [];

  const add = async () => {
    if (!email.trim() || !password) {
      toast.error(t("accsOrderFillAll"));
      return;
    }
    setBusy(true);
    const ok = await loginWithToast(fetchImpl, t, { email: email.trim(), password });
    setBusy(false);
    if (ok) {
      setEmail("");
      setPassword("");
    }
    await reloadStatus();
  };
  const refreshBalance = async (account: AccsAccount) => {
    const reply = await accsPost(fetchImpl, "/api/accsmarket/refresh-balance", { email: account.email });
    if (reply.ok && reply.body?.["success"])
      toast.success(t("accsBalanceRefreshed", { balance: `$${Number(reply.body["balance"]).toFixed(2)}` }));
    else toast.error(errorText(reply.body, t("accsBalanceRefreshFail"), reply.status));
    await reloadStatus();
  };
  const remove = async (account: AccsAccount) => {
    if (!window.confirm(t("accsDeleteConfirm"))) return;
    const reply = await accsDelete(fetchImpl, `/api/accsmarket/accounts?id=${account.id}`);
    if (reply.ok) toast.success(t("accsDeleted"));
    else toast.error(errorText(reply.body, t("accsDeleteFail"), reply.status));
    await reloadStatus();
  };

  return (
    <div className="accs-settings">
      <div className="accs-tiles">
        <div className="admin-card accs-tile">
          <span className="admin-muted">{t("accsStatusProducts")}</span>
          <strong data-testid="accs-product-count">{status?.productCount ?? 0}</strong>
        </div>
        <div className="admin-card accs-tile">
          <span className="admin-muted">{t("accsStatusOrders")}</span>
          <strong>{status?.orderCount ?? 0}</strong>
        </div>
        <div className="admin-card accs-tile">
          <span className="admin-muted">{t("accsStatusLastSync")}</span>
          <strong>{localTime(status?.lastSync)}</strong>
        </div>
      </div>
      <section className="admin-card">
        <div className="admin-card-head">
          <h3>{t("accsAccounts")}</h3>
          <span className="admin-chip">
            {accounts.length} {t("accsAccountsCount")}
          </span>
        </div>
        {accounts.length === 0 ? (
          <p className="admin-muted accs-empty">👤 {t("accsNoAccounts")}</p>
        ) : (
          <ul className="accs-accounts">
            {accounts.map((account) => (
              <li key={account.id} className="accs-account" data-testid="accs-account">
                <div className="accs-account-main">
                  <strong>{account.email}</strong>
                  <span className="admin-muted">
                    {t("accsStatusLastLogin")}: {localTime(account.lastLogin)}
                  </span>
                  <span className="admin-muted">
                    {t("accsSessionExpires")}: {localTime(account.sessionExpires)}
                  </span>
                  <span
                    className="admin-muted"
                    title={
                      account.balanceUpdatedAt
                        ? `${t("accsBalanceUpdatedAt")}: ${localTime(account.balanceUpdatedAt)}`
                        : undefined
                    }
                  >
                    {t("accsBalanceLabel")}:{" "}
                    {account.balance == null ? t("accsBalanceUnknown") : `$${account.balance.toFixed(2)}`}
                  </span>
                  {recentlyBlocked(account, now) && (
                    <span className="accs-warning">
                      ⚠{" "}
                      {t("accsCfBlockRecent", {
                        code: account.lastBlockCode ?? "?",
                        when: localTime(account.lastBlockedAt),
                      })}
                    </span>
                  )}
                </div>
                <span className="admin-chip" data-state={account.sessionValid ? "online" : "offline"}>
                  {account.sessionValid ? t("accsOnline") : t("accsOffline")}
                </span>
                <div className="accs-icons">
                  <button
                    type="button"
                    title={t("accsBalanceRefresh")}
                    aria-label={t("accsBalanceRefresh")}
                    onClick={() => void refreshBalance(account)}
                  >
                    💰
                  </button>
                  <button
                    type="button"
                    title={t("accsRecharge")}
                    aria-label={t("accsRecharge")}
                    onClick={() => onRecharge(account)}
                  >
                    💳
                  </button>
                  <button
                    type="button"
                    title={t("accsRefreshSession")}
                    aria-label={t("accsRefreshSession")}
                    onClick={() =>
                      void loginWithToast(fetchImpl, t, { email: account.email }).then(() => reloadStatus())
                    }
                  >
                    🔄
                  </button>
                  <button
                    type="button"
                    title={t("accsDelete")}
                    aria-label={t("accsDelete")}
                    onClick={() => void remove(account)}
                  >
                    🗑️
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
        <form
          className="accs-add"
          onSubmit={(event) => {
            event.preventDefault();
            void add();
          }}
        >
          <h4>{t("accsAddAccount")}</h4>
          <input
            className="admin-input"
            type="email"
            autoComplete="off"
            placeholder="Email"
            aria-label="Email"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <input
            className="admin-input"
            type="password"
            autoComplete="new-password"
            placeholder={t("accsPassword")}
            aria-label={t("accsPassword")}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <button type="submit" className="admin-button admin-button-primary" disabled={busy}>
            {t("accsLogin")}
          </button>
        </form>
      </section>
    </div>
  );
}
