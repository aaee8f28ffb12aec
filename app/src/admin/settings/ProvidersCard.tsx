import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import type { AiProvider } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import {
  byPriority,
  modelChoices,
  moveProvider,
  numberOr,
  presetBaseUrl,
  presetName,
  PROVIDER_PRESETS,
  splitModels,
  type ProviderFormat,
} from "./settings-model";

interface Form {
  preset: string;
  name: string;
  baseURL: string;
  models: string;
  format: ProviderFormat;
  apiKey: string;
  currency: string;
  maxFailures: string;
  cooldownSeconds: string;
  priority: string;
  enabled: boolean;
}

const EMPTY: Form = {
  preset: "custom",
  name: "",
  baseURL: "",
  models: "",
  format: "openai",
  apiKey: "",
  currency: "¥",
  maxFailures: "3",
  cooldownSeconds: "60",
  priority: "0",
  enabled: true,
};

const formOf = (p: AiProvider): Form => ({
  preset: "custom",
  name: p.name,
  baseURL: p.baseURL,
  models: p.models.join(", "),
  format: p.format,
  apiKey: "",
  currency: p.currency,
  maxFailures: String(p.maxFailures),
  cooldownSeconds: String(p.cooldownSeconds),
  priority: String(p.priority),
  enabled: p.enabled,
});

export function ProvidersCard() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const providers = rpc.settings.getProviders.useQuery(undefined);
  const update = rpc.settings.updateProvider.useMutation();
  const add = rpc.settings.addProvider.useMutation();
  const remove = rpc.settings.deleteProvider.useMutation();
  const reorder = rpc.settings.reorderProviders.useMutation();
  const [editing, setEditing] = useState<AiProvider | null>(null);
  const [form, setForm] = useState<Form>(EMPTY);
  const [dragged, setDragged] = useState<number | null>(null);
  const ordered = byPriority(providers.data ?? []);

  const run = async (work: () => Promise<unknown>, success = t("agentConfigSaved")) => {
    try {
      await work();
      toast.success(success);
    } catch (error) {
      toast.error((error as Error).message || t("settingsFail"));
    } finally {
      void providers.refetch();
    }
  };

  const move = (from: number, to: number) => {
    if (from === to || to < 0 || to >= ordered.length) return;
    void run(() => reorder.mutateAsync({ items: moveProvider(ordered, from, to) }));
  };

  const choosePreset = (id: string) => {
    const preset = PROVIDER_PRESETS.find((p) => p.id === id);
    if (!preset) return setForm({ ...form, preset: "custom" });
    setForm({
      ...form,
      preset: id,
      name: presetName(preset),
      format: preset.format,
      baseURL: presetBaseUrl(preset, preset.format),
      models: (preset.models[preset.format] ?? []).join(", "),
    });
  };

  const chooseFormat = (format: ProviderFormat) => {
    const preset = PROVIDER_PRESETS.find((p) => p.id === form.preset);
    const models = preset?.models[format];
    setForm({
      ...form,
      format,
      ...(preset ? { baseURL: presetBaseUrl(preset, format) } : {}),
      ...(models ? { models: models.slice(0, 3).join(", ") } : {}),
    });
  };

  const save = async () => {
    const fields = {
      name: form.name.trim(),
      baseURL: form.baseURL.trim(),
      models: splitModels(form.models),
      format: form.format,
      currency: form.currency,
      priority: numberOr(form.priority, 0),
      enabled: form.enabled,
      maxFailures: numberOr(form.maxFailures, 3),
      cooldownSeconds: numberOr(form.cooldownSeconds, 60),
    };
    const key = form.apiKey.trim();
    if (!editing && !key) {
      toast.error("API Key required");
      return;
    }
    await run(async () => {
      if (editing) await update.mutateAsync({ id: editing.id, ...fields, ...(key ? { apiKey: key } : {}) });
      else await add.mutateAsync({ ...fields, apiKey: key });
      setEditing(null);
      setForm(EMPTY);
    });
  };

  const offered = form.preset === "custom" ? modelChoices(form.format) : [];
  const input = (key: keyof Form, label: string, extra: Record<string, string> = {}) => (
    <label className="admin-field">
      <span>{label}</span>
      <input
        className="admin-input"
        value={String(form[key])}
        onChange={(e) =>
          setForm({ ...form, [key]: e.target.value, ...(key === "name" ? { preset: "custom" } : {}) })
        }
        {...extra}
      />
    </label>
  );

  return (
    <div className="settings-stack">
      {providers.isLoading ? (
        <div className="admin-skeleton" />
      ) : ordered.length === 0 ? (
        <p className="admin-empty">{t("agentUsageEmpty")}</p>
      ) : (
        <ol className="settings-providers">
          {ordered.map((p, index) => (
            <li
              key={p.id}
              draggable
              onDragStart={() => setDragged(index)}
              onDragOver={(e) => e.preventDefault()}
              onDrop={() => {
                if (dragged !== null) move(dragged, index);
                setDragged(null);
              }}
            >
              <span className="admin-muted">{index + 1}</span>
              <span className="settings-handle" aria-hidden="true">
                ⠿
              </span>
              <input
                type="checkbox"
                aria-label={p.name}
                checked={p.enabled}
                onChange={() => void run(() => update.mutateAsync({ id: p.id, enabled: !p.enabled }))}
              />
              <strong>{p.name}</strong>
              <span className="admin-muted">
                {p.models.length ? p.models.join(", ") : "—"} · {p.currency} · {p.format}
              </span>
              <span>{p.enabled ? "On" : "Off"}</span>
              <span className="admin-toolbar">
                <button
                  type="button"
                  className="admin-chip"
                  aria-label="↑"
                  onClick={() => move(index, index - 1)}
                >
                  ↑
                </button>
                <button
                  type="button"
                  className="admin-chip"
                  aria-label="↓"
                  onClick={() => move(index, index + 1)}
                >
                  ↓
                </button>
                <button
                  type="button"
                  className="admin-chip"
                  onClick={() => {
                    setEditing(p);
                    setForm(formOf(p));
                  }}
                >
                  {t("adminEdit")}
                </button>
                <button
                  type="button"
                  className="admin-chip"
                  onClick={() => {
                    if (window.confirm(t("agentConfigDeleteConfirm", { name: p.name })))
                      void run(() => remove.mutateAsync({ id: p.id }));
                  }}
                >
                  Del
                </button>
              </span>
            </li>
          ))}
        </ol>
      )}

      <form
        className="settings-provider-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h4>{t(editing ? "agentConfigEdit" : "agentConfigAdd")}</h4>
        <div className="settings-grid">
          <label className="admin-field">
            <span>{t("agentConfigProvider")}</span>
            <select
              className="admin-input"
              value={form.preset}
              onChange={(e) => choosePreset(e.target.value)}
            >
              {PROVIDER_PRESETS.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.id === "xiaomi" ? t("agentConfigXiaomiPayg") : p.label}
                </option>
              ))}
              <option value="custom">{t("agentConfigCustom")}</option>
            </select>
          </label>
          <label className="admin-field">
            <span>API Format</span>
            <select
              className="admin-input"
              value={form.format}
              onChange={(e) => chooseFormat(e.target.value as ProviderFormat)}
            >
              <option value="openai">OpenAI</option>
              <option value="anthropic">Anthropic</option>
            </select>
          </label>
          {input("name", t("agentConfigTitle"))}
          {input("baseURL", t("agentConfigBaseURL"))}
          {input("models", "Models", { list: "settings-model-choices" })}
          <datalist id="settings-model-choices">
            {offered.map((model) => (
              <option key={model} value={model} />
            ))}
          </datalist>
          {input("apiKey", t("agentConfigAPIKey"), {
            type: "password",
            autoComplete: "new-password",
            placeholder: editing ? "*".repeat(editing.apiKeyLength ?? 0) : "",
          })}
          <label className="admin-field">
            <span>Currency</span>
            <select
              className="admin-input"
              value={form.currency}
              onChange={(e) => setForm({ ...form, currency: e.target.value })}
            >
              <option value="$">USD ($)</option>
              <option value="¥">CNY (¥)</option>
            </select>
          </label>
          <label className="admin-field">
            <span>Max Failures</span>
            <select
              className="admin-input"
              value={form.maxFailures}
              onChange={(e) => setForm({ ...form, maxFailures: e.target.value })}
            >
              {[1, 2, 3, 5, 10, 20].map((n) => (
                <option key={n}>{n}</option>
              ))}
            </select>
          </label>
          <label className="admin-field">
            <span>Cooldown (s)</span>
            <select
              className="admin-input"
              value={form.cooldownSeconds}
              onChange={(e) => setForm({ ...form, cooldownSeconds: e.target.value })}
            >
              {[10, 30, 60, 120, 300, 600].map((n) => (
                <option key={n}>{n}</option>
              ))}
            </select>
          </label>
          {input("priority", "Priority", { inputMode: "numeric" })}
        </div>
        <label className="settings-inline">
          <input
            type="checkbox"
            checked={form.enabled}
            onChange={() => setForm({ ...form, enabled: !form.enabled })}
          />
          On
        </label>
        <div className="admin-toolbar">
          <button type="submit" className="admin-button admin-button-primary">
            {t("agentConfigSave")}
          </button>
          {editing && (
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => {
                setEditing(null);
                setForm(EMPTY);
              }}
            >
              {t("adminCancel")}
            </button>
          )}
        </div>
      </form>
    </div>
  );
}
