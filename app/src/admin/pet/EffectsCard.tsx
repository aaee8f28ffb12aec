import { useMemo, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import type { FxConfig } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { Switch } from "../settings/SettingsPanel";
import { EffectEditor, NEW_LAYER } from "./EffectEditor";
import type { FxEffect, WeatherPreset } from "./effect-catalogue";
import { mergeEffects } from "./effects";
import { FxStage, type StageShow } from "./FxStage";
import { playEffect, playWeather } from "./particles";
import { effectKind, holidayOfEffect, proposeEffectId } from "./pet-model";
import { TriggersTab } from "./TriggersTab";
import { WeatherTab } from "./WeatherTab";

/** The storefront's pet plays what this event carries, when it is on the page. */
export const FX_PREVIEW_EVENT = "rave:fx";

type Tab = "celebration" | "weather" | "triggers";

const EMPTY: FxConfig = {
  master: true,
  effects: [],
  disabled: [],
  weather: [],
  triggers: { holiday: {}, everyday: [] },
};

export function EffectsCard() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const config = rpc.settings.getFxConfig.useQuery(undefined);
  const setEnabled = rpc.settings.setFxEnabled.useMutation();
  const resetFx = rpc.settings.resetFx.useMutation();
  const [tab, setTab] = useState<Tab>("celebration");
  const [show, setShow] = useState<StageShow | null>(null);
  const data = config.data ?? EMPTY;

  const preview = (detail: FxEffect | WeatherPreset) => {
    window.dispatchEvent(new CustomEvent(FX_PREVIEW_EVENT, { detail }));
    setShow({
      key: Date.now(),
      start: () => ("layers" in detail ? playEffect(detail) : playWeather(detail)),
    });
  };

  const flipMaster = async () => {
    const enabled = !data.master;
    try {
      await setEnabled.mutateAsync({ enabled });
      toast.success(t(enabled ? "fxMasterOn" : "fxMasterOff"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void config.refetch();
    }
  };

  const resetAll = async () => {
    if (!window.confirm(t("fxConfirmReset"))) return;
    try {
      await resetFx.mutateAsync({ scope: "all" });
      toast.success(t("fxResetDone"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void config.refetch();
    }
  };

  const tabs: [Tab, string][] = [
    ["celebration", "fxTabCelebration"],
    ["weather", "fxTabWeather"],
    ["triggers", "fxTabTriggers"],
  ];

  return (
    <div className="settings-stack">
      <Switch label={t("fxMasterLabel")} checked={data.master} onChange={() => void flipMaster()} />
      <div className="admin-toolbar">
        <div role="tablist" className="pet-tabs">
          {tabs.map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className={`admin-chip${tab === key ? " is-active" : ""}`}
              onClick={() => setTab(key)}
            >
              {t(label)}
            </button>
          ))}
        </div>
        <span className="pet-spacer" />
        <button type="button" className="admin-button admin-button-danger" onClick={() => void resetAll()}>
          {t("fxResetAll")}
        </button>
      </div>
      <FxStage show={show} label={t("fxPreviewStage")} />
      {tab === "celebration" && (
        <CelebrationTab config={data} preview={preview} reload={() => void config.refetch()} />
      )}
      {tab === "weather" && (
        <WeatherTab stored={data.weather} preview={preview} reload={() => void config.refetch()} />
      )}
      {tab === "triggers" && (
        <TriggersTab
          config={data}
          effects={mergeEffects(data.effects)}
          reload={() => void config.refetch()}
        />
      )}
    </div>
  );
}

function CelebrationTab(props: {
  config: FxConfig;
  preview: (effect: FxEffect) => void;
  reload: () => void;
}) {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const setEffect = rpc.settings.setFxEffect.useMutation();
  const deleteEffect = rpc.settings.deleteFxEffect.useMutation();
  const setEnabled = rpc.settings.setFxEnabled.useMutation();
  const [editing, setEditing] = useState<{ effect: FxEffect; isNew: boolean } | null>(null);
  const effects = useMemo(() => mergeEffects(props.config.effects), [props.config.effects]);
  const ids = effects.map((e) => e.id);

  const clone = (source: FxEffect) =>
    setEditing({ effect: { ...structuredClone(source), id: proposeEffectId(source.id, ids) }, isNew: true });

  const flip = async (id: string, enabled: boolean) => {
    try {
      await setEnabled.mutateAsync({ id, enabled });
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      props.reload();
    }
  };

  const remove = async (effect: FxEffect, builtin: boolean) => {
    if (!window.confirm(t(builtin ? "fxConfirmRevert" : "fxConfirmDelete"))) return;
    try {
      const reply = await deleteEffect.mutateAsync({ id: effect.id });
      toast.success(t(reply.reverted ? "fxReverted" : "fxDeleted"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      props.reload();
    }
  };

  if (editing)
    return (
      <EffectEditor
        effect={editing.effect}
        isNew={editing.isNew}
        taken={ids}
        save={async (effect) => {
          await setEffect.mutateAsync(effect);
          props.reload();
        }}
        close={() => setEditing(null)}
      />
    );

  return (
    <div className="settings-stack">
      <div className="admin-toolbar">
        <span className="admin-muted">{t("fxEffectsCount", { n: effects.length })}</span>
        <span className="pet-spacer" />
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() =>
            setEditing({
              effect: {
                id: proposeEffectId("fx_custom", ids),
                name: { zh: "", en: "" },
                layers: [NEW_LAYER],
              },
              isNew: true,
            })
          }
        >
          {t("fxNew")}
        </button>
      </div>
      <ul className="pet-effects">
        {effects.map((effect) => {
          const kind = effectKind(effect.id, props.config.effects);
          const holiday = holidayOfEffect(effect.id);
          const enabled = !props.config.disabled.includes(effect.id);
          const name = effect.name[language] || effect.id;
          return (
            <li key={effect.id} className="pet-effect" data-effect={effect.id}>
              <div className="pet-effect-head">
                <strong>{name}</strong>
                <code className="admin-muted">{effect.id}</code>
                <span className="admin-chip" data-kind={kind}>
                  {t(kind === "builtin" ? "fxBuiltin" : kind === "custom" ? "fxCustom" : "fxModified")}
                </span>
                {holiday && (
                  <span className="admin-chip">{t("fxFestivalTag", { name: holiday[language] })}</span>
                )}
                <span className="admin-chip">{t("fxLayerCount", { n: effect.layers.length })}</span>
                {effect.multiShot && <span className="admin-chip">{t("fxMultiShotBadge")}</span>}
              </div>
              <div className="admin-toolbar">
                <button
                  type="button"
                  className="admin-button admin-button-primary"
                  onClick={() => props.preview(effect)}
                >
                  {t("fxPreview")}
                </button>
                <button
                  type="button"
                  className="admin-button admin-button-secondary"
                  onClick={() => setEditing({ effect: structuredClone(effect), isNew: false })}
                >
                  {t("fxEdit")}
                </button>
                <button
                  type="button"
                  className="admin-button admin-button-secondary"
                  onClick={() => clone(effect)}
                >
                  {t("fxClone")}
                </button>
                <label className="settings-inline">
                  <input
                    type="checkbox"
                    role="switch"
                    checked={enabled}
                    onChange={() => void flip(effect.id, !enabled)}
                  />
                  <span>{t("fxEnableOne")}</span>
                </label>
                {kind === "custom" ? (
                  <button
                    type="button"
                    className="admin-button admin-button-danger"
                    onClick={() => void remove(effect, false)}
                  >
                    {t("fxDelete")}
                  </button>
                ) : (
                  <button
                    type="button"
                    className="admin-button admin-button-danger"
                    disabled={kind === "builtin"}
                    onClick={() => void remove(effect, true)}
                  >
                    {t("fxRevert")}
                  </button>
                )}
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
