// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  AMBIENT_SPARKLE_LAYER,
  FX_SPRITES,
  NAMED_PALETTES,
  RAW_PRESETS,
  rawLayer,
  WEATHER_CONDITIONS,
} from "./effect-catalogue";
import {
  BUILTIN_EFFECTS,
  BUILTIN_EFFECT_IDS,
  clampBand,
  clampInterval,
  enlargeSpriteLayer,
  mergeEffects,
  mergeWeather,
} from "./effects";

const builtin = (id: string) => BUILTIN_EFFECTS.find((effect) => effect.id === id)!;
const rawLayers = RAW_PRESETS.flatMap((preset) => preset.layers);

describe("the catalogue", () => {
  it("has 23 presets of 128 layers, each preset with its named palette", () => {
    expect(RAW_PRESETS).toHaveLength(23);
    expect(rawLayers).toHaveLength(128);
    expect(Object.keys(NAMED_PALETTES)).toEqual(BUILTIN_EFFECT_IDS);
    for (const palette of Object.values(NAMED_PALETTES)) {
      expect(palette.length).toBeGreaterThanOrEqual(3);
      expect(palette.length).toBeLessThanOrEqual(7);
    }
  });

  it("gives 37 plain layers, 9 of them with a palette of their own; decorations are white or moonlight", () => {
    const raw = RAW_PRESETS.flatMap((preset) =>
      BUILTIN_EFFECTS.find((effect) => effect.id === preset.id)!.layers.map((layer) => ({ preset, layer })),
    ).filter(({ layer }) => layer !== AMBIENT_SPARKLE_LAYER);
    const plain = raw.filter(({ layer }) => !layer.sprite);
    expect(plain).toHaveLength(37);
    expect(plain.filter(({ preset, layer }) => layer.palette !== NAMED_PALETTES[preset.id])).toHaveLength(9);
    const moons = raw.filter(({ layer }) => layer.sprite && layer.palette[0]![2] !== 1);
    expect(moons.map(({ preset }) => preset.id)).toEqual(["fxLantern", "fxMidAutumn"]);
    expect(moons[0]!.layer.palette).toEqual([[1, 0.93, 0.7]]);
    expect(raw.every(({ layer }) => !layer.sprite || FX_SPRITES.includes(layer.sprite as never))).toBe(true);
  });

  it("lists the weather presets in condition order, thunder with its flash", () => {
    expect(Object.keys(mergeWeather())).toEqual([...WEATHER_CONDITIONS]);
    const weather = mergeWeather();
    expect(weather.thunder!.flash).toMatchObject({ cooldownMin: 3.5, cooldownMax: 8 });
    expect(weather.thunder!.palette).toBe(weather.rain!.palette);
  });
});

describe("derivation of the built-ins", () => {
  it.each([
    ["firecracker of fxSpring: 6 × 0.6 = 3.6", "fxSpring", 2, 4],
    ["a lion of count 3 ends at 2", "fxSpring", 9, 2],
  ])("%s", (_case, id, index, count) => {
    expect(builtin(id).layers[index]!.count).toBe(count);
  });

  it("keeps decoration counts within 2 to 8 and sizes within 165 and 175", () => {
    const gift = { emitter: "pet", palette: [[1, 1, 1]], shape: "circle", sprite: "gift" } as const;
    const big = enlargeSpriteLayer({ ...gift, count: 20, opts: { szMin: 120, szMax: 130 } });
    expect(big.count).toBe(8);
    expect(big.opts).toMatchObject({ szMin: 165, szMax: 175 });
    expect(enlargeSpriteLayer({ ...gift, count: 1 }).count).toBe(2);
  });

  it("fills missing parameters of a decoration before enlarging it", () => {
    expect(builtin("fxSpring").layers[2]!.opts).toEqual({
      g: -0.5,
      vyMin: 1.1 * 0.82,
      vyMax: 2 * 0.82,
      lifeMin: 2.4 + 1.8,
      lifeMax: 3.2 + 2.4,
      szMin: 75,
      szMax: 104,
      sx: 1.5,
      sy: 0.55,
      tw: false,
    });
  });

  it("enlarges the New Year clock anchor and gives it two more seconds", () => {
    const clock = builtin("fxNewYear").layers.find((layer) => layer.sprite === "clock")!;
    expect(clock).toMatchObject({
      count: 1,
      opts: { szMin: 109, szMax: 118, life: 7, posXFrac: [0.5, 0.78] },
    });
  });

  it("puts the ambient sparkle first in rich effects only", () => {
    expect(builtin("fireworks").layers).toHaveLength(1);
    expect(builtin("fireworks").layers).toEqual([rawLayer("fireworks", "radial 90 circle", 0)]);
    expect(builtin("fxNewYear").layers).toHaveLength(10);
    expect(builtin("fxNewYear").layers[0]).toBe(AMBIENT_SPARKLE_LAYER);
    expect(builtin("lanterns").layers).toHaveLength(1);
    expect(builtin("fxNewYear").name).toEqual({ zh: "元旦烟花", en: "New Year fireworks" });
    expect(builtin("fxNewYear").multiShot).toBe(true);
  });
});

describe("merging stored effects and weather", () => {
  const custom = (id: string) => ({ id, name: { zh: id, en: id }, layers: [] });

  it("replaces a built-in in its place and adds new effects last, in order", () => {
    const overridden = mergeEffects([custom("snow")]);
    expect(overridden).toHaveLength(23);
    expect(overridden[2]).toEqual(custom("snow"));
    const added = mergeEffects([custom("mine"), custom("fireworks"), custom("yours")]);
    expect(added.map((effect) => effect.id).slice(-2)).toEqual(["mine", "yours"]);
    expect(added[0]).toEqual(custom("fireworks"));
    expect(mergeEffects()).toEqual(BUILTIN_EFFECTS);
  });

  it("replaces a condition's preset and adds unknown conditions after", () => {
    const fog = { ...mergeWeather().fog!, interval: 2 };
    const merged = mergeWeather([fog, { ...fog, condition: "hail" as never }]);
    expect(Object.keys(merged)).toEqual([...WEATHER_CONDITIONS, "hail"]);
    expect(merged.fog!.interval).toBe(2);
  });
});

describe("clamping", () => {
  it.each([
    [
      { count: 500, szMin: -3, szMax: 300, alpha: 1.5 },
      { count: 400, szMin: 0, szMax: 256, alpha: 1 },
    ],
    [
      { count: "x", szMin: 10, szMax: Number.NaN },
      { count: 0, szMin: 10, szMax: 0, alpha: 0 },
    ],
  ])("bands %#", (input, expected) => {
    expect(clampBand(input)).toEqual(expected);
  });

  it.each([
    [0, 0.01],
    ["soon", 0.01],
    [1.5, 1.5],
  ])("interval %s → %s", (input, expected) => {
    expect(clampInterval(input)).toBe(expected);
  });
});
