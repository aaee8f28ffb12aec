import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import type { WeatherDef } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { PaletteFields } from "./EffectEditor";
import { WEATHER_CONDITIONS, type WeatherBand, type WeatherPreset } from "./effect-catalogue";
import { clampBand, clampInterval, mergeWeather } from "./effects";
import { numberEntry } from "./pet-model";

const BAND_FIELDS = [
  ["count", "fxBandCount", 400],
  ["szMin", "fxBandSzMin", 256],
  ["szMax", "fxBandSzMax", 256],
  ["alpha", "fxBandAlpha", 1],
] as const;

export function WeatherTab(props: {
  stored: WeatherPreset[];
  preview: (preset: WeatherPreset) => void;
  reload: () => void;
}) {
  const t = useTexts("admin");
  const merged = mergeWeather(props.stored);
  const builtin = mergeWeather();
  return (
    <div className="settings-stack">
      <p className="admin-muted">{t("fxWeatherIntro")}</p>
      {WEATHER_CONDITIONS.map((condition) => (
        <WeatherCondition
          key={condition}
          preset={merged[condition] ?? builtin[condition]!}
          builtin={builtin[condition]!}
          customised={props.stored.some((p) => p.condition === condition)}
          preview={props.preview}
          reload={props.reload}
        />
      ))}
    </div>
  );
}

function WeatherCondition(props: {
  preset: WeatherPreset;
  builtin: WeatherPreset;
  customised: boolean;
  preview: (preset: WeatherPreset) => void;
  reload: () => void;
}) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const setWeather = rpc.settings.setWeatherFx.useMutation();
  const [form, setForm] = useState<WeatherPreset>(props.preset);
  const { condition } = props.preset;

  const band = (which: "ambient" | "transition", value: WeatherBand, set: (b: WeatherBand) => void) => (
    <fieldset className="settings-fieldset">
      <legend>{t(which === "ambient" ? "fxWeatherAmbient" : "fxWeatherTransition")}</legend>
      <div className="settings-grid">
        {BAND_FIELDS.map(([field, label, max]) => (
          <label key={field} className="admin-field">
            <span>{t(label)}</span>
            <input
              className="admin-input"
              type="number"
              min={0}
              max={max}
              step="any"
              value={value[field]}
              onChange={(e) => set(clampBand({ ...value, [field]: numberEntry(e.target.value, 0, max, 0) }))}
            />
          </label>
        ))}
      </div>
    </fieldset>
  );

  const save = async () => {
    const def: WeatherDef = {
      palette: form.palette,
      interval: form.interval,
      ambient: form.ambient,
      transition: form.transition,
    };
    if (form.flash) def.flash = form.flash;
    try {
      await setWeather.mutateAsync({ condition, def });
      toast.success(t("fxSaved"));
    } catch (e) {
      toast.error(e instanceof Error ? e.message : t("settingsFail"));
    } finally {
      props.reload();
    }
  };

  const reset = async () => {
    try {
      const reply = await setWeather.mutateAsync({ condition });
      if (reply.cleared) toast.success(t("fxWeatherReset"));
      setForm(props.builtin);
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      props.reload();
    }
  };

  return (
    <details
      className="admin-card pet-weather"
      data-condition={condition}
      onToggle={(e) => {
        if ((e.target as HTMLDetailsElement).open) setForm(props.preset);
      }}
    >
      <summary>
        {t(`fxCondition.${condition}`)} <code className="admin-muted">{condition}</code>
        {props.customised && <span className="admin-chip">{t("fxModified")}</span>}
      </summary>
      <div className="settings-stack">
        <label className="admin-field">
          <span>{t("fxWeatherInterval")}</span>
          <input
            className="admin-input"
            type="number"
            min={0.01}
            step="any"
            value={form.interval}
            onChange={(e) =>
              setForm({ ...form, interval: clampInterval(numberEntry(e.target.value, 0.01, 3600, 0.01)) })
            }
          />
        </label>
        <PaletteFields palette={form.palette} change={(palette) => setForm({ ...form, palette })} />
        {band("ambient", form.ambient, (ambient) => setForm({ ...form, ambient }))}
        {band("transition", form.transition, (transition) => setForm({ ...form, transition }))}
        {form.flash && (
          <fieldset className="settings-fieldset">
            <legend>{t("fxWeatherFlash")}</legend>
            <div className="settings-grid">
              {(["cooldownMin", "cooldownMax"] as const).map((field) => (
                <label key={field} className="admin-field">
                  <span>{t(field === "cooldownMin" ? "fxFlashCdMin" : "fxFlashCdMax")}</span>
                  <input
                    className="admin-input"
                    type="number"
                    min={0}
                    step="any"
                    value={form.flash?.[field] ?? 0}
                    onChange={(e) =>
                      form.flash &&
                      setForm({
                        ...form,
                        flash: { ...form.flash, [field]: numberEntry(e.target.value, 0, 86400, 0) },
                      })
                    }
                  />
                </label>
              ))}
            </div>
          </fieldset>
        )}
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => props.preview(form)}
          >
            {t("fxPreview")}
          </button>
          {props.customised && (
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => void reset()}
            >
              {t("fxWeatherResetBtn")}
            </button>
          )}
          <button type="button" className="admin-button admin-button-primary" onClick={() => void save()}>
            {t("fxSaveBtn")}
          </button>
        </div>
      </div>
    </details>
  );
}
