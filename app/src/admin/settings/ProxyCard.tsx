import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { PROXY_SCOPES, type ProxyConfig, type ProxyScope } from "../core/procedures/settings";
import { useAdminRpc } from "../core/session-context";
import { parsePool, proxyNumbersValid } from "./settings-model";
import { Switch } from "./SettingsPanel";

const SCOPE_KEYS: Record<ProxyScope, string> = {
  accsmarket: "proxyScopeAccsmarket",
  buyaccs: "proxyScopeBuyaccs",
  pet: "proxyScopePet",
  agent: "proxyScopeAgent",
  translate: "proxyScopeTranslate",
  payment: "proxyScopePayment",
  skill_import: "proxyScopeSkillImport",
};

const SOURCE_KEYS: Record<string, string> = { env: "proxySourceEnv", mixed: "proxySourceMixed" };

interface Form {
  enabled: boolean;
  pool: string;
  cooldownMs: string;
  maxFailures: string;
  cf1106MaxRetries: string;
  scopes: Partial<Record<ProxyScope, boolean>>;
}

const formOf = (config: ProxyConfig): Form => ({
  enabled: config.enabled,
  pool: config.pool.join("\n"),
  cooldownMs: String(config.cooldownMs),
  maxFailures: String(config.maxFailures),
  cf1106MaxRetries: String(config.cf1106MaxRetries),
  scopes: config.scopes,
});

export function ProxyCard({ onSaved }: { onSaved(): void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const config = rpc.settings.getProxyConfig.useQuery(undefined);
  const save = rpc.settings.setProxyConfig.useMutation();
  const [form, setForm] = useState<Form | null>(null);
  // The form takes the stored values once, when they first arrive.
  useEffect(() => {
    if (config.data && !form) setForm(formOf(config.data));
  }, [config.data, form]);

  const source = config.data?.source;
  const sourceLine = source === undefined ? "…" : t(SOURCE_KEYS[source] ?? "proxySourceSettings");
  if (!form) return <p className="admin-muted">{sourceLine}</p>;

  const submit = async () => {
    if (!proxyNumbersValid(form)) {
      toast.error(t("proxySaveFail"));
      return;
    }
    try {
      await save.mutateAsync({
        enabled: form.enabled,
        pool: parsePool(form.pool),
        cooldownMs: Number(form.cooldownMs),
        maxFailures: Number(form.maxFailures),
        cf1106MaxRetries: Number(form.cf1106MaxRetries),
        scopes: form.scopes,
      });
      onSaved();
      toast.success(t("proxySaved"));
    } catch (error) {
      toast.error(`${t("proxySaveFail")}: ${(error as Error).message}`);
    }
  };

  const field = (key: "cooldownMs" | "maxFailures" | "cf1106MaxRetries", label: string, hint?: string) => (
    <label className="admin-field">
      <span>{t(label)}</span>
      <input
        className="admin-input"
        inputMode="numeric"
        value={form[key]}
        onChange={(e) => setForm({ ...form, [key]: e.target.value })}
      />
      {hint && <span className="admin-muted">{t(hint)}</span>}
    </label>
  );

  return (
    <div className="settings-stack">
      <p className="admin-muted">{sourceLine}</p>
      <Switch
        label={t("proxyEnableLabel")}
        description={t("proxyEnableDesc")}
        checked={form.enabled}
        onChange={() => setForm({ ...form, enabled: !form.enabled })}
      />
      <fieldset className="settings-fieldset">
        <legend>{t("proxyScopeTitle")}</legend>
        <p className="admin-muted">{t("proxyScopeDesc")}</p>
        {PROXY_SCOPES.map((scope) => (
          <Switch
            key={scope}
            label={t(SCOPE_KEYS[scope])}
            description={t(`${SCOPE_KEYS[scope]}Desc`)}
            checked={form.scopes[scope] ?? false}
            onChange={() => setForm({ ...form, scopes: { ...form.scopes, [scope]: !form.scopes[scope] } })}
          />
        ))}
      </fieldset>
      <label className="admin-field">
        <span>{t("proxyPoolLabel")}</span>
        <textarea
          className="admin-input settings-code"
          rows={Math.min(20, Math.max(4, form.pool.split("\n").length + 1))}
          value={form.pool}
          onChange={(e) => setForm({ ...form, pool: e.target.value })}
        />
        <span className="admin-muted">
          {t("proxyPoolDesc")}
          {config.data?.pool.length === 0 && ` ${t("proxyEmptyHint")}`}
        </span>
      </label>
      <div className="settings-grid">
        {field("cooldownMs", "proxyCooldownLabel")}
        {field("maxFailures", "proxyMaxFailuresLabel")}
        {field("cf1106MaxRetries", "proxyCf1106RetriesLabel", "proxyCf1106RetriesDesc")}
      </div>
      <div>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={save.isPending}
          onClick={() => void submit()}
        >
          {t("proxySaveBtn")}
        </button>
      </div>
    </div>
  );
}
