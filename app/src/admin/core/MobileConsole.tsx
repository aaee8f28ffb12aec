import { useState, type CSSProperties, type ReactNode } from "react";
import { ChevronIcon } from "../../app/components/icons";
import { useAppRouter } from "../../core/frame";
import { useTexts } from "../../core/i18n";
import { useAdminPanel } from "./AdminRouteProvider";
import { formatGmv, formatPending, PENDING_LIMIT, type FigureTone } from "./mobile-figures";
import { PanelView } from "./PanelView";
import { MOBILE_SECTIONS, panelLabel, type PanelKey } from "./panels";
import { useAdminRpc, useAdminSession } from "./session-context";

type View = "overview" | "panel" | "account";

/** The console in the mobile client: overview, one panel, or the account, with a tab bar below. */
export function MobileConsole() {
  const t = useTexts("admin");
  const router = useAppRouter();
  const { panel, setPanel, restoredFrom } = useAdminPanel();
  const [view, setView] = useState<View>(restoredFrom === "url" ? "panel" : "overview");

  const openPanel = (key: PanelKey) => {
    setPanel(key);
    setView("panel");
  };

  const tab = (label: string, icon: string, current: boolean, onSelect: () => void) => (
    <button
      type="button"
      className="admin-m-tab"
      aria-current={current ? "page" : undefined}
      onClick={onSelect}
    >
      <span aria-hidden="true">{icon}</span>
      <span>{label}</span>
    </button>
  );

  return (
    <div className="admin-m" data-view={view}>
      <header className="admin-m-header">
        {view === "panel" ? (
          <button type="button" className="admin-m-back" onClick={() => setView("overview")}>
            <ChevronIcon direction="left" size={18} />
            <span>{t("m.back")}</span>
          </button>
        ) : (
          <span className="admin-m-brand">
            {t("brand")} <span className="admin-m-brand-suffix">· {t("m.brand")}</span>
          </span>
        )}
        <span className="admin-m-title">{view === "panel" ? panelLabel(panel, t) : ""}</span>
        <button type="button" className="admin-m-exit" onClick={() => router.push("/")}>
          {t("m.exit")}
        </button>
      </header>

      <main className="admin-m-content">
        {view === "overview" && <Overview onOpen={openPanel} />}
        {view === "panel" && <PanelView panel={panel} />}
        {view === "account" && <AccountView onOpen={openPanel} />}
      </main>

      <nav className="admin-m-tabbar" aria-label={t("menu")}>
        {tab(t("m.tabOverview"), "🏠", view === "overview", () => setView("overview"))}
        {tab(t("m.tabProducts"), "📦", view === "panel" && panel === "products", () => openPanel("products"))}
        {tab(t("m.tabSupport"), "💬", view === "panel" && panel === "support-sessions", () =>
          openPanel("support-sessions"),
        )}
        {tab(t("m.tabAccount"), "👤", view === "account", () => setView("account"))}
      </nav>
    </div>
  );
}

function Figure({
  label,
  loading,
  tone,
  children,
}: {
  label: string;
  loading: boolean;
  tone?: FigureTone;
  children: ReactNode;
}) {
  return (
    <div className="admin-m-figure">
      <span className="admin-m-figure-label">{label}</span>
      {loading ? (
        <span className="admin-m-figure-placeholder" aria-busy="true" />
      ) : (
        <span className="admin-m-figure-value" data-tone={tone}>
          {children}
        </span>
      )}
    </div>
  );
}

function Overview({ onOpen }: { onOpen(panel: PanelKey): void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  // Failures stay quiet here: a missing figure counts as 0.
  const sales = rpc.orders.salesDashboard.useQuery({ days: 7 }, { staleTime: 30_000 });
  const waiting = rpc.customerService.adminListSessions.useQuery(
    { status: "waiting_human", limit: PENDING_LIMIT },
    { staleTime: 15_000 },
  );
  const presence = rpc.orders.onlinePresence.useQuery(undefined, { refetchInterval: 30_000 });

  const pending = waiting.data?.items?.length ?? 0;
  const online = (presence.data?.loggedIn ?? 0) + (presence.data?.anonymous ?? 0);

  return (
    <div className="admin-m-overview">
      <div className="admin-m-figures">
        <Figure label={t("m.mGmv")} loading={sales.isLoading}>
          {formatGmv(sales.data?.overview?.todayCny)}
        </Figure>
        <Figure label={t("m.mOrders")} loading={sales.isLoading}>
          {sales.data?.overview?.todayOrders ?? 0}
        </Figure>
        <Figure
          label={t("m.mPending")}
          loading={waiting.isLoading}
          tone={pending > 0 ? "warning" : undefined}
        >
          {formatPending(pending)}
        </Figure>
        <Figure
          label={t("m.mOnline")}
          loading={presence.isLoading}
          tone={online > 0 ? "positive" : undefined}
        >
          {online}
        </Figure>
      </div>

      {MOBILE_SECTIONS.map((section) => (
        <section key={section.id} className="admin-m-section" data-section={section.id}>
          <h2 className="admin-m-section-title">{t(section.titleKey)}</h2>
          <div className="admin-m-rows">
            {section.rows.map((row) => (
              <button key={row.panel} type="button" className="admin-m-row" onClick={() => onOpen(row.panel)}>
                <span className="admin-m-row-icon" style={{ "--tint": row.tint } as CSSProperties}>
                  {row.emoji}
                </span>
                <span className="admin-m-row-label">{panelLabel(row.panel, t)}</span>
                <ChevronIcon direction="right" size={16} />
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

function AccountView({ onOpen }: { onOpen(panel: PanelKey): void }) {
  const t = useTexts("admin");
  const router = useAppRouter();
  const { email, logout } = useAdminSession();
  return (
    <div className="admin-m-account">
      <div className="admin-m-profile">
        <span className="admin-m-avatar" aria-hidden="true">
          {(email.charAt(0) || "A").toUpperCase()}
        </span>
        <span className="admin-m-profile-text">
          <span className="admin-m-role">{t("m.adminRole")}</span>
          <span className="admin-m-email">{email || "—"}</span>
        </span>
      </div>
      <div className="admin-m-rows">
        <button type="button" className="admin-m-row" onClick={() => onOpen("settings")}>
          <span className="admin-m-row-icon">⚙️</span>
          <span className="admin-m-row-label">{t("settings")}</span>
          <ChevronIcon direction="right" size={16} />
        </button>
        <button type="button" className="admin-m-row" onClick={() => router.push("/")}>
          <span className="admin-m-row-icon">🏪</span>
          <span className="admin-m-row-label">{t("m.backToStore")}</span>
          <ChevronIcon direction="right" size={16} />
        </button>
      </div>
      <button
        type="button"
        className="admin-button admin-button-danger admin-m-signout"
        onClick={() => {
          logout();
          router.push("/");
        }}
      >
        {t("m.signOut")}
      </button>
    </div>
  );
}
