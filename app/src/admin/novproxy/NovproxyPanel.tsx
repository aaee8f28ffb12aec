import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { getJson, postJson, sendJson, readJsonReply, type JsonReply } from "../../core/http";
import { useTexts } from "../../core/i18n";
import { shownTime } from "../buyaccs/buyaccs-model";
import { useAdminSession } from "../core/session-context";
import "../buyaccs/buyaccs.css";
import {
  autoRefreshFailure,
  gb,
  isLow,
  maskedPassword,
  readThreshold,
  refreshedMessage,
  thresholdMbOf,
  type NovproxySession,
  type SubUser,
  type SubUsersReply,
} from "./novproxy-model";

function replyError(reply: JsonReply): string {
  return String(reply.body?.error ?? reply.status);
}

export default function NovproxyPanel() {
  const t = useTexts("admin");
  const session = useAdminSession();
  const [state, setState] = useState<NovproxySession | null>(null);
  const [username, setUsername] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [threshold, setThreshold] = useState<string | null>(null);
  const [users, setUsers] = useState<SubUser[] | null>(null);
  const [fetchedAt, setFetchedAt] = useState<number | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [autoFailure, setAutoFailure] = useState("");
  const autoDone = useRef(false);

  const loadSession = useCallback(async () => {
    try {
      const reply = await getJson("/api/novproxy/session", {}, session.fetch);
      if (!reply.ok || !reply.body) throw new Error(replyError(reply));
      const next = reply.body as unknown as NovproxySession;
      setState(next);
      setUsername((u) => u ?? next.account?.username ?? "");
      setThreshold((v) => v ?? String(thresholdMbOf(next)));
      setUsers((u) => u ?? (next.subUsersFetchedAt ? next.subUsers : null));
      setFetchedAt((f) => f ?? next.subUsersFetchedAt);
      return next;
    } catch (error) {
      toast.error(t("npLoadFail") + (error as Error).message);
      return null;
    }
  }, [session.fetch, t]);

  const refresh = useCallback(
    async (byHand: boolean) => {
      setRefreshing(true);
      try {
        const reply = await getJson("/api/novproxy/sub-users", {}, session.fetch);
        const body = (reply.body ?? {}) as SubUsersReply;
        if (!reply.ok || !body.ok) throw new Error(replyError(reply));
        setUsers(body.subUsers ?? []);
        setFetchedAt(Date.now());
        setAutoFailure("");
        if (byHand) toast.success(refreshedMessage(body, t));
      } catch (error) {
        const message = (error as Error).message;
        if (byHand) toast.error(t("npRefreshFail") + message);
        else setAutoFailure(autoRefreshFailure(message, t));
      } finally {
        setRefreshing(false);
        void loadSession();
      }
    },
    [session.fetch, t, loadSession],
  );

  useEffect(() => {
    void loadSession().then((first) => {
      if (first?.configured && !autoDone.current) {
        autoDone.current = true;
        void refresh(false);
      }
    });
  }, [loadSession, refresh]);

  const login = async () => {
    if (!username?.trim() || !password) {
      toast.error(t("npLoginNeeds"));
      return;
    }
    try {
      const reply = await postJson(
        "/api/novproxy/login",
        { username: username.trim(), password },
        {},
        session.fetch,
      );
      if (!reply.ok || !reply.body?.ok) throw new Error(replyError(reply));
      toast.success(t("npLoginOk", { attempts: Number(reply.body.attempts ?? 1) }));
      setPassword("");
      void loadSession();
    } catch (error) {
      toast.error(t("npLoginFail") + (error as Error).message);
    }
  };

  const saveThreshold = async () => {
    const read = readThreshold(threshold ?? "");
    if ("error" in read) {
      toast.error(t(read.error));
      return;
    }
    try {
      const response = await sendJson(
        "/api/novproxy/session",
        { thresholdMb: read.value },
        {},
        (input, init) => session.fetch(input, { ...init, method: "PATCH" }),
      );
      const reply = await readJsonReply(response);
      if (!reply.ok) throw new Error(replyError(reply));
      toast.success(t("npThresholdSaved", { mb: read.value }));
      void loadSession();
    } catch (error) {
      toast.error((error as Error).message);
    }
  };

  const account = state?.account ?? null;
  const configured = state?.configured ?? false;
  const thresholdMb = state ? thresholdMbOf(state) : 100;
  return (
    <section className="admin-panel" data-panel="novproxy">
      <div className="admin-panel-head">
        <div>
          <h2>{t("npTitle")}</h2>
          <p className="admin-muted">{t("npDesc")}</p>
        </div>
      </div>

      <div className="admin-card">
        <div className="admin-card-head">
          <h3>{t("npMainTitle")}</h3>
          <span className="admin-chip" data-login-state>
            {!account ? t("npNotConfigured") : account.hasToken ? t("npLoggedIn") : t("npLoggedOut")}
          </span>
        </div>
        {account && (
          <dl className="np-facts">
            <Fact label={t("npAccount")} value={account.username ?? "—"} />
            <Fact label={t("npLastLogin")} value={shownTime(account.lastLogin)} />
            <Fact label={t("npTokenUpdated")} value={shownTime(account.tokenUpdatedAt)} />
            <Fact label={t("npTraffic")} value={`${gb(account.trafficGb)} GB`} />
            <Fact
              label={t("npBalance")}
              value={typeof account.balance === "number" ? `$${account.balance.toFixed(2)}` : "—"}
            />
            <Fact label={t("npSubCount")} value={String(account.subUserCount ?? "—")} />
          </dl>
        )}
        {account?.lastError && <p className="admin-negative-text">{t("npLastError") + account.lastError}</p>}
        <div className="admin-toolbar ba-filters">
          <input
            className="admin-input"
            aria-label={t("npUsername")}
            placeholder={t("npUsername")}
            autoComplete="username"
            value={username ?? ""}
            onChange={(e) => setUsername(e.target.value)}
          />
          <input
            className="admin-input"
            type="password"
            aria-label={t("npPassword")}
            placeholder={t("npPassword")}
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <button type="button" className="admin-button admin-button-primary" onClick={() => void login()}>
            {account?.username ? t("npRelogin") : t("npLogin")}
          </button>
        </div>
      </div>

      <div className="admin-card">
        <div className="admin-card-head">
          <h3>
            {t("npSubTitle")}
            <span className="admin-muted">{t("npSubRed", { mb: thresholdMb })}</span>
          </h3>
          <span className="admin-toolbar">
            <span className="admin-muted">
              {refreshing
                ? t("npRefreshing")
                : fetchedAt
                  ? t("npDataTime", { time: shownTime(fetchedAt) })
                  : ""}
            </span>
            <button
              type="button"
              className="admin-button admin-button-secondary"
              disabled={!configured || refreshing}
              onClick={() => void refresh(true)}
            >
              {t("npRefresh")}
            </button>
          </span>
        </div>
        <label className="orders-field">
          {t("npThreshold")}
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
              onClick={() => void saveThreshold()}
            >
              {t("npSave")}
            </button>
          </span>
        </label>
        <p className="admin-muted">{t("npThresholdNote")}</p>
        {autoFailure && <p className="admin-negative-text">{autoFailure}</p>}
        {!configured && <p className="admin-empty">{t("npLoginFirst")}</p>}
        {configured && users === null && <p className="admin-empty">{t("npBeforeRefresh")}</p>}
        {configured && users?.length === 0 && <p className="admin-empty">{t("npNoSubUsers")}</p>}
        {users && users.length > 0 && (
          <div className="admin-table-wrap">
            <table className="admin-table ba-table">
              <thead>
                <tr>
                  <th>{t("npColUser")}</th>
                  <th>{t("npColPassword")}</th>
                  <th>{t("npColPlan")}</th>
                  <th>{t("npColTraffic")}</th>
                </tr>
              </thead>
              <tbody>
                {users.map((user) => (
                  <SubUserRow key={user.username} user={user} low={isLow(user, thresholdMb)} />
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </section>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <dt className="admin-muted">{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

function SubUserRow({ user, low }: { user: SubUser; low: boolean }) {
  const t = useTexts("admin");
  const [shown, setShown] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(user.password);
      toast.success(t("npCopied"));
    } catch {
      toast.error(t("npCopy"));
    }
  };
  return (
    <tr className={low ? "np-low" : undefined} data-sub-user={user.username} data-low={low}>
      <td>{user.username}</td>
      <td>
        <code>{shown ? user.password : maskedPassword(user.password)}</code>{" "}
        <button type="button" className="admin-link" onClick={() => setShown(!shown)}>
          {shown ? t("npHide") : t("npShow")}
        </button>{" "}
        <button type="button" className="admin-link" onClick={() => void copy()}>
          {t("npCopy")}
        </button>
      </td>
      <td>{user.cate}</td>
      <td data-traffic>
        {low && "⚠️ "}
        {`${gb(user.trafficGb)} GB`}
      </td>
    </tr>
  );
}
