import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import {
  FX_EMITTERS,
  FX_SHAPES,
  FX_SPRITES,
  type FxEffect,
  type FxEmitter,
  type FxLayer,
  type FxShape,
} from "./effect-catalogue";
import { clampCount, clampDelay } from "./effects";
import { hexToRgb, isEffectId, rgbToHex } from "./pet-model";

/** Each emitter's parameters: numbers, pairs ([min, max]) and the twinkle switch. */
export const EMITTER_PARAMS: Record<FxEmitter, { numbers: string[]; pairs: string[]; twinkle: boolean }> = {
  radial: {
    numbers: ["spMin", "spMax", "g", "lifeMin", "lifeMax", "szMin", "szMax", "rot"],
    pairs: [],
    twinkle: true,
  },
  fall: {
    numbers: [
      "vyMin",
      "vyMax",
      "g",
      "lifeMin",
      "lifeMax",
      "szMin",
      "szMax",
      "faMin",
      "faMax",
      "ffMin",
      "ffMax",
      "rot",
    ],
    pairs: [],
    twinkle: true,
  },
  pet: {
    numbers: ["sx", "sy", "vx", "vyMin", "vyMax", "g", "lifeMin", "lifeMax", "szMin", "szMax", "faMin", "faMax",
      "ffMin", "ffMax", "rot"], // prettier-ignore
    pairs: [],
    twinkle: true,
  },
  streaks: { numbers: [], pairs: [], twinkle: false },
  anchor: {
    numbers: ["g", "life", "szMin", "szMax"],
    pairs: ["posXFrac", "posYFrac", "vxRange", "vyRange"],
    twinkle: false,
  },
};

export const NEW_LAYER: FxLayer = { emitter: "radial", count: 60, shape: "circle", palette: [[1, 0.8, 0.2]] };

export function EffectEditor(props: {
  effect: FxEffect;
  isNew: boolean;
  taken: readonly string[];
  save: (effect: FxEffect) => Promise<void>;
  close: () => void;
}) {
  const t = useTexts("admin");
  const [draft, setDraft] = useState<FxEffect>(props.effect);
  const [busy, setBusy] = useState(false);
  const setLayer = (index: number, change: Partial<FxLayer>) =>
    setDraft({ ...draft, layers: draft.layers.map((l, i) => (i === index ? { ...l, ...change } : l)) });

  const submit = async () => {
    const id = draft.id.trim();
    if (!isEffectId(id)) return toast.error(t("fxInvalidId"));
    if (props.isNew && props.taken.includes(id)) return toast.error(t("fxDuplicateId"));
    setBusy(true);
    try {
      await props.save({ ...draft, id });
      toast.success(t("fxSaved"));
      props.close();
    } catch (e) {
      toast.error(e instanceof Error ? e.message : t("settingsFail"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      className="admin-card pet-editor"
      role="group"
      aria-label={t(props.isNew ? "fxNewTitle" : "fxEditTitle")}
    >
      <h4>{t(props.isNew ? "fxNewTitle" : "fxEditTitle")}</h4>
      <div className="settings-grid">
        <label className="admin-field">
          <span>{t("fxEffectId")}</span>
          <input
            className="admin-input"
            value={draft.id}
            readOnly={!props.isNew}
            onChange={(e) => setDraft({ ...draft, id: e.target.value })}
          />
          <small className="admin-muted">{t("fxEffectIdHint")}</small>
        </label>
        <label className="admin-field">
          <span>{t("fxEffectNameZh")}</span>
          <input
            className="admin-input"
            value={draft.name.zh}
            onChange={(e) => setDraft({ ...draft, name: { ...draft.name, zh: e.target.value } })}
          />
        </label>
        <label className="admin-field">
          <span>{t("fxEffectNameEn")}</span>
          <input
            className="admin-input"
            value={draft.name.en}
            onChange={(e) => setDraft({ ...draft, name: { ...draft.name, en: e.target.value } })}
          />
          <small className="admin-muted">{t("fxEffectNameHint")}</small>
        </label>
        <label className="settings-inline">
          <input
            type="checkbox"
            checked={draft.multiShot === true}
            onChange={(e) => setDraft({ ...draft, multiShot: e.target.checked })}
          />
          <span>{t("fxMultiShot")}</span>
        </label>
      </div>
      {draft.layers.map((layer, index) => (
        <LayerFields
          key={index}
          index={index}
          layer={layer}
          change={(change) => setLayer(index, change)}
          remove={
            draft.layers.length > 1
              ? () => setDraft({ ...draft, layers: draft.layers.filter((_, i) => i !== index) })
              : undefined
          }
        />
      ))}
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => setDraft({ ...draft, layers: [...draft.layers, NEW_LAYER] })}
        >
          {t("fxLayerAdd")}
        </button>
        <span className="pet-spacer" />
        <button type="button" className="admin-button admin-button-secondary" onClick={props.close}>
          {t("fxCancel")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={busy}
          onClick={() => void submit()}
        >
          {t("fxSaveBtn")}
        </button>
      </div>
    </div>
  );
}

function LayerFields(props: {
  index: number;
  layer: FxLayer;
  change: (change: Partial<FxLayer>) => void;
  remove?: () => void;
}) {
  const t = useTexts("admin");
  const { layer, change } = props;
  const params = EMITTER_PARAMS[layer.emitter];
  const opts = layer.opts ?? {};
  const setOpt = (name: string, value: number | boolean | [number, number] | undefined) =>
    change({ opts: { ...opts, [name]: value } });
  return (
    <fieldset className="settings-fieldset pet-layer">
      <legend>{t("fxLayer", { n: props.index + 1 })}</legend>
      <div className="settings-grid">
        <label className="admin-field">
          <span>{t("fxEmitter")}</span>
          <select
            className="admin-input"
            value={layer.emitter}
            onChange={(e) => change({ emitter: e.target.value as FxEmitter })}
          >
            {FX_EMITTERS.map((x) => (
              <option key={x}>{x}</option>
            ))}
          </select>
        </label>
        <label className="admin-field">
          <span>{t("fxCount")}</span>
          <input
            className="admin-input"
            type="number"
            min={0}
            max={400}
            value={layer.count}
            onChange={(e) => change({ count: clampCount(Number(e.target.value)) })}
          />
        </label>
        <label className="admin-field">
          <span>{t("fxShape")}</span>
          <select
            className="admin-input"
            value={layer.shape}
            onChange={(e) => change({ shape: e.target.value as FxShape })}
          >
            {FX_SHAPES.map((x) => (
              <option key={x}>{x}</option>
            ))}
          </select>
        </label>
        <label className="admin-field">
          <span>{t("fxSprite")}</span>
          <select
            className="admin-input"
            value={layer.sprite ?? ""}
            onChange={(e) => change({ sprite: e.target.value || undefined })}
          >
            <option value="">{t("fxSpriteNone")}</option>
            {FX_SPRITES.map((x) => (
              <option key={x}>{x}</option>
            ))}
          </select>
        </label>
        <label className="admin-field">
          <span>{t("fxDelay")}</span>
          <input
            className="admin-input"
            type="number"
            min={0}
            max={5}
            step={0.05}
            value={layer.delay ?? ""}
            onChange={(e) => change({ delay: clampDelay(e.target.value) })}
          />
          <small className="admin-muted">{t("fxDelayHint")}</small>
        </label>
      </div>
      <PaletteFields palette={layer.palette} change={(palette) => change({ palette })} />
      <details>
        <summary>{t("fxAdvanced")}</summary>
        {layer.emitter === "streaks" && <p className="admin-muted">{t("fxStreaksNote")}</p>}
        <div className="settings-grid">
          {params.numbers.map((name) => (
            <label key={name} className="admin-field">
              <span>{name}</span>
              <input
                className="admin-input"
                type="number"
                step="any"
                value={typeof opts[name] === "number" ? String(opts[name]) : ""}
                onChange={(e) => setOpt(name, e.target.value === "" ? undefined : Number(e.target.value))}
              />
            </label>
          ))}
          {params.pairs.map((name) => {
            const value: [number, number] = Array.isArray(opts[name])
              ? (opts[name] as [number, number])
              : [0, 0];
            return (
              <label key={name} className="admin-field">
                <span>{name}</span>
                <span className="pet-inline">
                  {[0, 1].map((i) => (
                    <input
                      key={i}
                      className="admin-input"
                      type="number"
                      step="any"
                      aria-label={`${name} ${i + 1}`}
                      value={value[i]}
                      onChange={(e) => {
                        const next: [number, number] = [value[0], value[1]];
                        next[i] = Number(e.target.value) || 0;
                        setOpt(name, next);
                      }}
                    />
                  ))}
                </span>
              </label>
            );
          })}
          {params.twinkle && (
            <label className="settings-inline">
              <input
                type="checkbox"
                checked={opts.tw === true}
                onChange={(e) => setOpt("tw", e.target.checked)}
              />
              <span>tw</span>
            </label>
          )}
        </div>
      </details>
      {props.remove && (
        <button type="button" className="admin-button admin-button-danger" onClick={props.remove}>
          {t("fxLayerRemove")}
        </button>
      )}
    </fieldset>
  );
}

export function PaletteFields(props: {
  palette: FxLayer["palette"];
  change: (palette: FxLayer["palette"]) => void;
}) {
  const t = useTexts("admin");
  const { palette, change } = props;
  return (
    <div className="pet-palette">
      <span>{t("fxPalette")}</span>
      {palette.map((colour, i) => (
        <span key={i} className="pet-colour">
          <input
            type="color"
            aria-label={`${t("fxPalette")} ${i + 1}`}
            value={rgbToHex(colour)}
            onChange={(e) => change(palette.map((c, j) => (j === i ? hexToRgb(e.target.value) : c)))}
          />
          <button
            type="button"
            className="admin-link"
            aria-label={t("fxColorRemove")}
            onClick={() => change(palette.filter((_, j) => j !== i))}
          >
            ×
          </button>
        </span>
      ))}
      <button type="button" className="admin-link" onClick={() => change([...palette, [1, 1, 1]])}>
        {t("fxColorAdd")}
      </button>
    </div>
  );
}
