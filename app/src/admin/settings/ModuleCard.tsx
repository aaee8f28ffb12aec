import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import type { ModuleConfig } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { thinkingIgnored, type Thinking } from "./settings-model";

type Config = NonNullable<ModuleConfig["config"]>;
const THINKING: Thinking[] = ["follow", "on", "off"];

export function ModuleCard() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const modules = rpc.settings.getModuleConfig.useQuery(undefined);
  const save = rpc.settings.setModuleConfig.useMutation();
  const [config, setConfig] = useState<Config | null>(null);
  useEffect(() => {
    if (modules.data && !config) setConfig(modules.data.config ?? {});
  }, [modules.data, config]);

  if (!modules.data || !config) return <p className="admin-muted">{t("moduleLoading")}</p>;
  const providers = modules.data.providers ?? [];
  const entry = (id: string) => config[id] ?? { provider: "", thinking: "follow" as Thinking };
  const change = (id: string, patch: Partial<Config[string]>) =>
    setConfig({ ...config, [id]: { ...entry(id), ...patch } });

  const submit = async () => {
    try {
      await save.mutateAsync({ config });
      toast.success(t("moduleSaved"));
    } catch (error) {
      toast.error((error as Error).message || t("moduleSaveFail"));
    }
  };

  return (
    <div className="settings-stack">
      <ul className="settings-modules">
        {(modules.data.groups ?? []).map((group) => {
          const { provider, thinking } = entry(group.id);
          return (
            <li key={group.id}>
              <span>
                <strong>{language === "zh" ? group.labelZh : group.labelEn}</strong>
                <span className="admin-muted">{group.sources.join(" · ")}</span>
              </span>
              <select
                className="admin-input"
                aria-label={language === "zh" ? group.labelZh : group.labelEn}
                value={provider}
                onChange={(e) => change(group.id, { provider: e.target.value })}
              >
                <option value="">{t("moduleDefault")}</option>
                {providers.map((p) => (
                  <option key={p.name} value={p.name}>
                    {p.name}
                  </option>
                ))}
              </select>
              <span className="admin-toolbar" role="radiogroup">
                {THINKING.map((mode) => (
                  <button
                    key={mode}
                    type="button"
                    role="radio"
                    className="admin-chip"
                    aria-checked={thinking === mode}
                    aria-pressed={thinking === mode}
                    onClick={() => change(group.id, { thinking: mode })}
                  >
                    {t(`moduleThinking.${mode}`)}
                  </button>
                ))}
              </span>
              {thinkingIgnored(thinking, provider, providers) && (
                <span className="settings-warning">{t("moduleThinkingIgnored")}</span>
              )}
            </li>
          );
        })}
      </ul>
      <div>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={save.isPending}
          onClick={() => void submit()}
        >
          {t("moduleSave")}
        </button>
      </div>
    </div>
  );
}
