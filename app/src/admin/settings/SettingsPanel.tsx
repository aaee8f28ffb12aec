import { useState, type ReactNode } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useTexts } from "../../core/i18n";
import type { SettingsOverview } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { ModuleCard } from "./ModuleCard";
import { ProvidersCard } from "./ProvidersCard";
import { ProxyCard } from "./ProxyCard";
import { SettingsEditor } from "./SettingsEditor";
import "./settings.css";

export function Switch(props: { label: string; description?: string; checked: boolean; onChange(): void }) {
  return (
    <label className="settings-switch">
      <span>
        <strong>{props.label}</strong>
        {props.description && <span className="admin-muted">{props.description}</span>}
      </span>
      <input type="checkbox" role="switch" checked={props.checked} onChange={props.onChange} />
    </label>
  );
}

/** A card whose body shows only when opened; some start closed. */
export function Card(props: { title: string; description?: string; open?: boolean; children: ReactNode }) {
  const [open, setOpen] = useState(props.open ?? true);
  return (
    <section className="admin-card">
      <button
        type="button"
        className="settings-card-head"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span>
          <h3>{props.title}</h3>
          {props.description && <span className="admin-muted">{props.description}</span>}
        </span>
        <span aria-hidden="true">{open ? "▴" : "▾"}</span>
      </button>
      {open && props.children}
    </section>
  );
}

type SwitchKey =
  | "auditMode"
  | "customerServiceEnabled"
  | "adsEnabled"
  | "adsHomeEnabled"
  | "adsDetailEnabled"
  | "agentEnabled";

const TOGGLES = {
  auditMode: ["toggleAudit", "auditOn", "auditOff"],
  customerServiceEnabled: ["toggleCustomerService", "customerServiceOn", "customerServiceOff"],
  adsEnabled: ["toggleAdsEnabled", "adsOn", "adsOff"],
  adsHomeEnabled: ["toggleAdsHome", "adsOn", "adsOff"],
  adsDetailEnabled: ["toggleAdsDetail", "adsOn", "adsOff"],
  agentEnabled: ["toggleAgent", "agentOn", "agentOff"],
} as const;

const DEFAULTS: Record<SwitchKey, boolean> = {
  auditMode: false,
  customerServiceEnabled: true,
  adsEnabled: true,
  adsHomeEnabled: true,
  adsDetailEnabled: true,
  agentEnabled: false,
};

export default function SettingsPanel() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const adminFetch = useAdminSession().fetch;
  const overview = rpc.settings.getAll.useQuery(undefined);
  const toggles = {
    toggleAudit: rpc.settings.toggleAudit.useMutation(),
    toggleCustomerService: rpc.settings.toggleCustomerService.useMutation(),
    toggleAdsEnabled: rpc.settings.toggleAdsEnabled.useMutation(),
    toggleAdsHome: rpc.settings.toggleAdsHome.useMutation(),
    toggleAdsDetail: rpc.settings.toggleAdsDetail.useMutation(),
    toggleAgent: rpc.settings.toggleAgent.useMutation(),
  };
  const value = (key: SwitchKey) => overview.data?.[key] ?? DEFAULTS[key];

  // Sends the negation of what is shown; the overview reloads either way.
  const flip = async (key: SwitchKey) => {
    const [procedure, on, off] = TOGGLES[key];
    const enabled = !value(key);
    try {
      await toggles[procedure].mutateAsync({ enabled });
      toast.success(t(enabled ? on : off));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void overview.refetch();
    }
  };

  const toggle = (key: SwitchKey, label: string, description: string) => (
    <Switch
      label={t(label)}
      description={t(description)}
      checked={value(key)}
      onChange={() => void flip(key)}
    />
  );

  return (
    <section className="admin-panel settings-panel">
      <header className="admin-panel-head">
        <div>
          <h2>{t("settings")}</h2>
          <p className="admin-muted">{t("settingsDesc")}</p>
        </div>
      </header>
      {overview.isLoading ? (
        <div className="admin-skeleton settings-skeleton" />
      ) : (
        <>
          <Card title={t("auditMode")}>{toggle("auditMode", "auditModeToggle", "auditModeDesc")}</Card>
          <Card title={t("customerService")}>
            {toggle("customerServiceEnabled", "customerServiceToggle", "customerServiceDesc")}
          </Card>
          <Card title={t("adsTitle")} description={t("adsDesc")}>
            {toggle("adsEnabled", "adsEnabledToggle", "adsEnabledDesc")}
            {toggle("adsHomeEnabled", "adsHomeToggle", "adsHomeDesc")}
            {toggle("adsDetailEnabled", "adsDetailToggle", "adsDetailDesc")}
          </Card>
          <Card title={t("proxyTitle")} description={t("proxyDesc")} open={false}>
            <ProxyCard
              onSaved={() => void postJson("/api/admin/proxy/invalidate", {}, {}, adminFetch).catch(() => {})}
            />
          </Card>
          <Card title={t("agentMode")} description={t("agentModeDesc")} open={false}>
            {toggle("agentEnabled", "agentModeToggle", "agentConfigDesc")}
            <ProvidersCard />
          </Card>
          <Card title={t("moduleTitle")} description={t("moduleNote")} open={false}>
            <ModuleCard />
          </Card>
          <Card title={t("currentSettings")} open={false}>
            <SettingsEditor
              overview={overview.data ?? ({} as SettingsOverview)}
              reload={() => void overview.refetch()}
            />
          </Card>
        </>
      )}
    </section>
  );
}
