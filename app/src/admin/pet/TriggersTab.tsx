import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import type { FxConfig } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import type { FxEffect } from "./effect-catalogue";
import { HOLIDAYS } from "./pet-model";

export function TriggersTab(props: { config: FxConfig; effects: FxEffect[]; reload: () => void }) {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const setTriggers = rpc.settings.setFxTriggers.useMutation();
  const [holiday, setHoliday] = useState<Record<string, string>>(props.config.triggers.holiday);
  const [everyday, setEveryday] = useState<string[]>(props.config.triggers.everyday);
  const label = (e: FxEffect) => e.name[language] || e.id;

  const save = async () => {
    try {
      const reply = await setTriggers.mutateAsync({ holiday, everyday });
      toast.success(t(reply.cleared ? "fxTriggerCleared" : "fxTriggerSaved"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      props.reload();
    }
  };

  return (
    <div className="settings-stack">
      <fieldset className="settings-fieldset">
        <legend>{t("fxTriggerHoliday")}</legend>
        <p className="admin-muted">{t("fxTriggerHolidayHint")}</p>
        <div className="settings-grid">
          {HOLIDAYS.map((h) => {
            const builtin = props.effects.find((e) => e.id === h.effect);
            return (
              <label key={h.key} className="admin-field">
                <span>{h[language]}</span>
                <select
                  className="admin-input"
                  value={holiday[h.key] ?? ""}
                  onChange={(e) => setHoliday({ ...holiday, [h.key]: e.target.value })}
                >
                  <option value="">
                    {t("fxTriggerHolidayDefault", { name: builtin ? label(builtin) : h.effect })}
                  </option>
                  {props.effects.map((e) => (
                    <option key={e.id} value={e.id}>
                      {label(e)}
                    </option>
                  ))}
                </select>
              </label>
            );
          })}
        </div>
      </fieldset>
      <fieldset className="settings-fieldset">
        <legend>{t("fxTriggerEveryday")}</legend>
        <p className="admin-muted">{t("fxTriggerEverydayHint")}</p>
        <div className="pet-pool">
          {props.effects.map((e) => (
            <label key={e.id} className="settings-inline">
              <input
                type="checkbox"
                checked={everyday.includes(e.id)}
                onChange={(event) =>
                  setEveryday(
                    event.target.checked ? [...everyday, e.id] : everyday.filter((id) => id !== e.id),
                  )
                }
              />
              <span>{label(e)}</span>
            </label>
          ))}
        </div>
      </fieldset>
      <div className="admin-toolbar">
        <span className="admin-muted">{t("fxTriggerSaveHint")}</span>
        <button type="button" className="admin-button admin-button-primary" onClick={() => void save()}>
          {t("fxSaveBtn")}
        </button>
      </div>
    </div>
  );
}
