// The effective built-in effects, derived once from the raw presets, and the
// operations that lay the service's stored overrides over them.
import {
  AMBIENT_SPARKLE_LAYER,
  RAW_PRESETS,
  rawLayer,
  WEATHER_CONDITIONS,
  WEATHER_PRESETS,
  type FxEffect,
  type FxLayer,
  type FxOpts,
  type WeatherBand,
  type WeatherCondition,
  type WeatherPreset,
} from "./effect-catalogue";

const num = (value: FxOpts[string], missing: number): number => (typeof value === "number" ? value : missing);

/** Decorations are drawn larger and slower than plain particles, so they read as pictures. */
export function enlargeSpriteLayer(layer: FxLayer): FxLayer {
  const o = layer.opts ?? {};
  if (layer.emitter === "anchor") {
    return {
      ...layer,
      opts: {
        ...o,
        szMin: Math.round(num(o.szMin, 90) * 1.18),
        szMax: Math.round(num(o.szMax, 100) * 1.18),
        life: num(o.life, 5) + 2,
      },
    };
  }
  return {
    ...layer,
    count: Math.min(8, Math.max(2, Math.round(layer.count * 0.6))),
    opts: {
      ...o,
      g: num(o.g, -1) * 0.5,
      vyMin: num(o.vyMin, 1.1) * 0.82,
      vyMax: num(o.vyMax, 2) * 0.82,
      lifeMin: num(o.lifeMin, 2.4) + 1.8,
      lifeMax: num(o.lifeMax, 3.2) + 2.4,
      szMin: Math.min(165, Math.round(num(o.szMin, 52) * 1.45)),
      szMax: Math.min(175, Math.round(num(o.szMax, 72) * 1.45)),
      sx: Math.max(num(o.sx, 0.7), 1.5),
      sy: Math.max(num(o.sy, 0.3), 0.55),
      tw: false,
    },
  };
}

export function deriveEffect(preset: (typeof RAW_PRESETS)[number]): FxEffect {
  const raw = preset.layers.map((text, index) => rawLayer(preset.id, text, index));
  const rich = raw.length >= 3 || raw.some((layer) => layer.sprite);
  const layers = raw.map((layer) => (layer.sprite ? enlargeSpriteLayer(layer) : layer));
  return {
    id: preset.id,
    name: { zh: preset.zh, en: preset.en },
    ...(preset.multiShot ? { multiShot: true } : {}),
    layers: rich ? [AMBIENT_SPARKLE_LAYER, ...layers] : layers,
  };
}

export const BUILTIN_EFFECTS: readonly FxEffect[] = RAW_PRESETS.map(deriveEffect);
export const BUILTIN_EFFECT_IDS: readonly string[] = BUILTIN_EFFECTS.map((effect) => effect.id);

/** The built-ins with `custom` laid over them by id: overrides in place, new effects after, in order. */
export function mergeEffects(custom: readonly FxEffect[] = []): FxEffect[] {
  const byId = new Map(custom.map((effect) => [effect.id, effect]));
  const merged = BUILTIN_EFFECTS.map((effect) => byId.get(effect.id) ?? effect);
  const builtin = new Set(BUILTIN_EFFECT_IDS);
  return [...merged, ...custom.filter((effect) => !builtin.has(effect.id))];
}

/** Condition → preset: the built-ins, each replaced by a given preset of its condition, others added after. */
export function mergeWeather(custom: readonly WeatherPreset[] = []): Record<string, WeatherPreset> {
  const merged: Record<string, WeatherPreset> = Object.fromEntries(
    WEATHER_PRESETS.map((preset) => [preset.condition, preset]),
  );
  for (const preset of custom) merged[preset.condition] = preset;
  return merged;
}

export function isWeatherCondition(value: unknown): value is WeatherCondition {
  return typeof value === "string" && (WEATHER_CONDITIONS as readonly string[]).includes(value);
}

export const EFFECT_ID_PATTERN = /^[A-Za-z0-9_-]{1,40}$/;

const clamp = (value: unknown, min: number, max: number): number =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : min;

/** A weather band as the editors store it: count 0–400, sizes 0–256, alpha 0–1, non-numbers 0. */
export function clampBand(band: Partial<Record<keyof WeatherBand, unknown>>): WeatherBand {
  return {
    count: clamp(band.count, 0, 400),
    szMin: clamp(band.szMin, 0, 256),
    szMax: clamp(band.szMax, 0, 256),
    alpha: clamp(band.alpha, 0, 1),
  };
}

/** At least 0.01 s between ambient particles; what is not a number counts as 0.01. */
export const clampInterval = (value: unknown): number => clamp(value, 0.01, Number.POSITIVE_INFINITY);

export const clampCount = (value: unknown): number => Math.round(clamp(value, 0, 400));

/** A delay of 0 to 5 s; blank means none. */
export const clampDelay = (value: unknown): number | undefined =>
  value === undefined || value === "" ? undefined : clamp(Number(value), 0, 5);
