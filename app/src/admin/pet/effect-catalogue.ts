// The built-in celebration effects and weather presets the pet panel lists,
// previews and overrides. Raw presets are written compactly and derived once
// (see effect-derivation.ts); the service stores only overrides of them.

export const FX_SHAPES = [
  "circle",
  "heart",
  "star",
  "snow",
  "flower",
  "diamond",
  "ring",
  "sparkle",
  "moon",
] as const;
export const FX_EMITTERS = ["radial", "fall", "pet", "streaks", "anchor"] as const;
export const WEATHER_CONDITIONS = ["clear", "clouds", "fog", "rain", "snow", "thunder", "wind"] as const;

export type FxShape = (typeof FX_SHAPES)[number];
export type FxEmitter = (typeof FX_EMITTERS)[number];
export type WeatherCondition = (typeof WEATHER_CONDITIONS)[number];

export const FX_SPRITES = [
  "moon", "mooncake", "rabbit", "lantern", "fu", "hongbao", "zongzi", "dragonboat", "pumpkin", "ghost",
  "rose", "tangyuan", "balloon", "bat", "tree", "gift", "bell", "flag", "champagne", "jester",
  "gear", "hammer", "firecracker", "couplet", "knot", "flowerbunch", "magpiebridge", "hardhat", "pinwheel", "teddybear",
  "lollipop", "mugwort", "witchhat", "spider", "reindeer", "santa", "stocking", "ingot", "lion", "dumpling",
  "sachet", "dove", "candy", "skull", "snowman", "candycane", "chocolate", "ring", "lipstick", "clock",
  "partypopper", "blocks", "wrench", "partyhat", "santahat", "umbrella", "scarf", "sunglasses", "firework", "dragon",
  "fish", "perfume", "highheel", "magpie", "osmanthus", "bananapeel",
] as const; // prettier-ignore

/** Red, green and blue as fractions from 0 to 1. */
export type Rgb = readonly [number, number, number];
export type Palette = readonly Rgb[];

/** Emitter parameters; which apply depends on the emitter. */
export interface FxOpts {
  [name: string]: number | boolean | readonly [number, number] | undefined;
}

export interface FxLayer {
  emitter: FxEmitter;
  count: number;
  palette: Palette;
  shape: FxShape;
  sprite?: string;
  delay?: number;
  opts?: FxOpts;
}

export interface FxEffect {
  id: string;
  name: { zh: string; en: string };
  multiShot?: boolean;
  layers: FxLayer[];
}

export interface WeatherBand {
  count: number;
  szMin: number;
  szMax: number;
  alpha: number;
}

export interface WeatherPreset {
  condition: WeatherCondition;
  palette: Palette;
  interval: number;
  ambient: WeatherBand;
  transition: WeatherBand;
  flash?: {
    ambient: WeatherBand;
    transition: WeatherBand;
    cooldownMin: number;
    cooldownMax: number;
    palette: Palette;
  };
}

const WHITE: Palette = [[1, 1, 1]];
const MOONLIGHT: Palette = [[1, 0.93, 0.7]];

/** One palette per raw preset, under its id. */
export const NAMED_PALETTES: Readonly<Record<string, Palette>> = {
  fireworks: [[1, 0.25, 0.3], [1, 0.8, 0.2], [1, 0.45, 0.85], [0.35, 0.8, 1], [0.6, 1, 0.4], [1, 0.6, 0.2], [0.8, 0.5, 1]],
  confetti: [[1, 0.35, 0.45], [1, 0.82, 0.25], [0.35, 0.85, 0.55], [0.35, 0.6, 1], [0.85, 0.45, 1]],
  snow: [[1, 1, 1], [0.85, 0.92, 1], [0.95, 0.97, 1]],
  bouquet: [[1, 0.5, 0.65], [1, 0.75, 0.8], [1, 0.95, 0.6], [0.85, 0.6, 1]],
  hearts: [[1, 0.3, 0.45], [1, 0.5, 0.6], [1, 0.7, 0.78]],
  lanterns: [[1, 0.3, 0.2], [1, 0.6, 0.25], [1, 0.85, 0.4]],
  shootingStar: [[1, 0.97, 0.85], [0.8, 0.92, 1], [1, 1, 1]],
  fxNewYear: [[1, 0.84, 0.3], [1, 0.95, 0.7], [0.95, 0.4, 0.45], [0.5, 0.75, 1]],
  fxSpring: [[1, 0.2, 0.18], [1, 0.34, 0.2], [1, 0.78, 0.28], [1, 0.9, 0.55], [1, 0.5, 0.2]],
  fxLantern: [[1, 0.4, 0.2], [1, 0.7, 0.3], [1, 0.9, 0.55]],
  fxValentine: [[1, 0.3, 0.45], [1, 0.55, 0.65], [1, 0.8, 0.85]],
  fxWomen: [[1, 0.6, 0.75], [0.95, 0.75, 1], [1, 0.88, 0.9], [1, 0.8, 0.6]],
  fxAprilFool: [[0.5, 1, 0.4], [1, 0.9, 0.25], [0.4, 0.8, 1], [1, 0.45, 0.8], [1, 0.6, 0.2]],
  fxLabor: [[1, 0.3, 0.25], [1, 0.8, 0.3], [0.95, 0.95, 0.95]],
  fxLove520: [[1, 0.25, 0.4], [1, 0.5, 0.6], [1, 0.75, 0.82]],
  fxChildren: [[1, 0.45, 0.5], [1, 0.85, 0.3], [0.45, 0.85, 1], [0.55, 1, 0.5], [0.85, 0.55, 1]],
  fxDuanwu: [[0.35, 0.75, 0.4], [0.6, 0.9, 0.5], [1, 0.85, 0.45]],
  fxQixi: [[0.75, 0.6, 1], [1, 0.7, 0.85], [0.7, 0.85, 1]],
  fxMidAutumn: [[1, 0.88, 0.5], [1, 0.75, 0.35], [1, 0.95, 0.8]],
  fxNational: [[1, 0.2, 0.2], [1, 0.85, 0.2], [1, 0.5, 0.25], [1, 1, 1]],
  fxHalloween: [[1, 0.55, 0.1], [0.6, 0.3, 0.85], [0.4, 0.9, 0.35]],
  fxChristmasEve: [[1, 1, 1], [0.85, 0.92, 1], [1, 0.9, 0.55]],
  fxChristmas: [[0.9, 0.2, 0.2], [0.25, 0.7, 0.35], [1, 0.85, 0.4], [1, 1, 1]],
}; // prettier-ignore

/** Layers without a sprite that do not use their effect's named palette, by "effect/layer index". */
const OWN_PALETTES: Readonly<Record<string, Palette>> = {
  "fxNewYear/1": [[1, 0.86, 0.35], [1, 1, 0.9]],
  "fxAprilFool/2": [[1, 0.95, 0.4], [1, 1, 0.85]],
  "fxLabor/1": [[1, 0.85, 0.3], [1, 0.95, 0.7]],
  "fxChildren/8": [[1, 0.9, 0.35], [1, 0.98, 0.8]],
  "fxQixi/2": [[1, 0.45, 0.65], [1, 0.7, 0.85]],
  "fxMidAutumn/1": [[1, 0.95, 0.75], [1, 0.85, 0.5]],
  "fxNational/1": [[1, 0.88, 0.2], [1, 0.96, 0.6]],
  "fxChristmasEve/7": [[1, 0.95, 0.6], [1, 1, 0.85]],
  "fxChristmas/9": [[1, 0.88, 0.35], [1, 0.97, 0.75]],
}; // prettier-ignore

/** What a layer without stated parameters flies with. */
const EMITTER_OPTS: Readonly<Record<FxEmitter, FxOpts | undefined>> = {
  radial: { spMin: 2.2, spMax: 4.6, g: -1.6, lifeMin: 1.2, lifeMax: 2, szMin: 6, szMax: 11, rot: 0, tw: true },
  fall: {
    vyMin: -0.5, vyMax: -1.1, g: -0.2, lifeMin: 3, lifeMax: 4.5, szMin: 6, szMax: 11,
    faMin: 0.5, faMax: 1.2, ffMin: 0.8, ffMax: 1.6, rot: 1.2, tw: false,
  },
  pet: {
    sx: 0.6, sy: 0.2, vx: 0.8, vyMin: 1, vyMax: 2, g: -0.9, lifeMin: 1.8, lifeMax: 2.6, szMin: 8, szMax: 14,
    faMin: 0.3, faMax: 0.8, ffMin: 1, ffMax: 2, rot: 0.6, tw: false,
  },
  streaks: undefined,
  anchor: { posXFrac: [0.4, 0.6], posYFrac: [0.25, 0.4], vxRange: [-0.03, 0.03], vyRange: [-0.02, 0.02], g: 0 },
}; // prettier-ignore

/** Parameters stated for particular layers, by "effect/layer index". */
const STATED_OPTS: Readonly<Record<string, FxOpts>> = {
  "snow/0": {
    vyMin: -0.35, vyMax: -0.7, g: -0.04, lifeMin: 4.5, lifeMax: 6.5, szMin: 7, szMax: 13,
    faMin: 0.6, faMax: 1.4, ffMin: 0.8, ffMax: 1.8,
  },
  "hearts/0": {
    sx: 0.3, sy: 0, vx: 0.4, vyMin: 0.7, vyMax: 1.5, g: -0.18, lifeMin: 2.4, lifeMax: 3.2, szMin: 13, szMax: 21,
    faMin: 0.3, faMax: 0.7, ffMin: 1.5, ffMax: 2.5, rot: 0.4,
  },
  "fxNewYear/4": {
    posXFrac: [0.5, 0.78], posYFrac: [0.3, 0.48], vxRange: [-0.04, 0.04], vyRange: [-0.02, 0.03],
    g: 0, life: 5, szMin: 92, szMax: 100,
  },
  "fxSpring/0": {
    sx: 0.8, sy: 0.5, vx: 1.2, vyMin: 1.4, vyMax: 3, g: -2.4, lifeMin: 1.4, lifeMax: 2.2, szMin: 10, szMax: 18, tw: true,
  },
}; // prettier-ignore

/**
 * A raw preset: ids, names and layers written "emitter count shape [delay]",
 * or "emitter count @sprite[:shape] [delay]" for a decoration (base shape circle).
 */
interface RawPreset {
  id: string;
  zh: string;
  en: string;
  multiShot?: boolean;
  layers: string[];
}

export const RAW_PRESETS: readonly RawPreset[] = [
  { id: "fireworks", zh: "烟花", en: "Fireworks", multiShot: true, layers: ["radial 90 circle"] },
  { id: "confetti", zh: "彩纸", en: "Confetti", layers: ["fall 130 diamond"] },
  { id: "snow", zh: "飘雪", en: "Snowfall", layers: ["fall 95 snow"] },
  { id: "bouquet", zh: "花束", en: "Bouquet", layers: ["pet 80 flower"] },
  { id: "hearts", zh: "爱心", en: "Hearts", layers: ["pet 34 heart"] },
  { id: "lanterns", zh: "灯笼", en: "Lanterns", layers: ["pet 30 ring"] },
  { id: "shootingStar", zh: "流星", en: "Shooting star", layers: ["streaks 0 sparkle"] },
  {
    id: "fxNewYear", zh: "元旦烟花", en: "New Year fireworks", multiShot: true,
    layers: [
      "radial 96 circle", "radial 26 star", "fall 34 sparkle 0.25", "pet 7 @champagne 0.15", "anchor 1 @clock 0.1",
      "pet 6 @partypopper 0.2", "pet 4 @partyhat 0.35", "pet 6 @firework 0.12", "pet 6 @balloon 0.3",
    ],
  },
  {
    id: "fxSpring", zh: "春节", en: "Spring Festival", multiShot: true,
    layers: [
      "pet 50 circle", "pet 6 @firecracker 0.05", "pet 8 @lantern", "pet 8 @hongbao 0.3", "pet 6 @fu 0.6",
      "pet 4 @couplet 0.45", "pet 4 @knot 0.5", "pet 5 @ingot 0.2", "pet 3 @lion 0.55", "pet 6 @dumpling 0.15",
      "pet 3 @dragon 0.5", "pet 5 @fish 0.25", "fall 32 sparkle 0.4",
    ],
  },
  {
    id: "fxLantern", zh: "元宵灯会", en: "Lantern Festival",
    layers: [
      "anchor 1 @moon:moon", "pet 9 @lantern", "pet 11 @tangyuan 0.35", "pet 3 @dragon 0.45", "pet 5 @firework 0.2",
      "pet 38 circle 0.2",
    ],
  },
  {
    id: "fxValentine", zh: "情人节", en: "Valentine's Day",
    layers: [
      "fall 58 heart", "pet 24 sparkle 0.15", "pet 8 @rose 0.25", "pet 5 @flowerbunch 0.4", "pet 6 @chocolate 0.3",
      "pet 4 @ring:ring 0.5",
    ],
  },
  {
    id: "fxWomen", zh: "女神节", en: "Women's Day",
    layers: [
      "pet 84 flower", "pet 7 @rose 0.3", "pet 6 @flowerbunch 0.45", "pet 6 @lipstick 0.3", "pet 5 @perfume 0.4",
      "pet 4 @highheel 0.5", "pet 5 @gift 0.3",
    ],
  },
  {
    id: "fxAprilFool", zh: "愚人节", en: "April Fools' Day",
    layers: [
      "fall 128 diamond", "pet 32 sparkle 0.2", "pet 22 star 0.4", "pet 6 @jester 0.1", "pet 6 @partypopper 0.25",
      "pet 6 @bananapeel 0.15", "pet 5 @balloon 0.3",
    ],
  },
  {
    id: "fxLabor", zh: "劳动节", en: "Labor Day",
    layers: [
      "fall 116 diamond", "pet 26 star 0.25", "anchor 1 @gear 0.1", "pet 6 @hammer 0.3", "pet 5 @hardhat 0.45",
      "pet 6 @wrench 0.3",
    ],
  },
  {
    id: "fxLove520", zh: "表白日 520", en: "Love Day (520)",
    layers: ["pet 56 heart", "pet 7 @rose 0.3", "pet 4 @flowerbunch 0.45", "pet 6 @chocolate 0.3", "pet 4 @ring:ring 0.5"],
  },
  {
    id: "fxChildren", zh: "儿童节", en: "Children's Day",
    layers: [
      "fall 62 star", "pet 9 @balloon 0.2", "pet 5 @pinwheel 0.3", "pet 4 @teddybear 0.45", "pet 5 @lollipop 0.55",
      "pet 5 @blocks 0.4", "pet 7 @candy 0.5", "pet 4 @partyhat 0.35", "pet 38 star 0.35",
    ],
  },
  {
    id: "fxDuanwu", zh: "端午节", en: "Dragon Boat Festival",
    layers: ["pet 44 circle", "pet 9 @zongzi 0.1", "pet 5 @dragonboat 0.45", "pet 6 @mugwort 0.25", "pet 6 @sachet 0.35"],
  },
  {
    id: "fxQixi", zh: "七夕", en: "Qixi Festival",
    layers: [
      "anchor 1 @magpiebridge", "fall 74 star", "pet 18 heart 0.2", "pet 6 @rose 0.45", "pet 6 @magpie 0.25",
      "pet 5 @chocolate 0.35", "pet 4 @ring:ring 0.55",
    ],
  },
  {
    id: "fxMidAutumn", zh: "中秋节", en: "Mid-Autumn Festival",
    layers: [
      "anchor 1 @moon:moon", "pet 22 sparkle 0.08", "fall 46 flower 0.15", "pet 9 @mooncake 0.3", "pet 5 @rabbit 0.6",
      "pet 6 @osmanthus 0.2", "pet 5 @lantern 0.4",
    ],
  },
  {
    id: "fxNational", zh: "国庆", en: "National Day",
    layers: [
      "radial 100 circle", "radial 22 star", "pet 6 @flag 0.3", "pet 6 @dove 0.4", "pet 5 @firework 0.2",
      "pet 6 @lantern 0.35", "pet 6 @balloon 0.45", "radial 80 circle 0.55",
    ],
  },
  {
    id: "fxHalloween", zh: "万圣节", en: "Halloween",
    layers: [
      "pet 50 circle", "pet 7 @pumpkin 0.1", "pet 6 @ghost 0.35", "fall 13 @bat 0.2", "pet 5 @witchhat 0.15",
      "fall 6 @spider 0.3", "pet 5 @skull 0.25", "pet 7 @candy 0.45",
    ],
  },
  {
    id: "fxChristmasEve", zh: "平安夜", en: "Christmas Eve",
    layers: [
      "fall 84 snow", "pet 6 @tree 0.15", "pet 7 @bell 0.4", "pet 3 @reindeer 0.5", "pet 4 @snowman 0.4",
      "pet 4 @santahat 0.55", "pet 4 @stocking 0.3", "pet 16 sparkle 0.25",
    ],
  },
  {
    id: "fxChristmas", zh: "圣诞节", en: "Christmas",
    layers: [
      "fall 84 snow", "pet 6 @tree 0.1", "pet 8 @gift 0.3", "pet 4 @reindeer 0.45", "pet 3 @santa 0.6",
      "pet 4 @snowman 0.5", "pet 6 @candycane 0.4", "pet 4 @santahat 0.55", "pet 5 @stocking 0.35",
      "fall 28 star 0.2",
    ],
  },
]; // prettier-ignore

/** Reads one raw layer; `index` is its place in the preset. */
export function rawLayer(presetId: string, text: string, index: number): FxLayer {
  const [emitter, count, what, delay] = text.split(" ");
  if (!FX_EMITTERS.includes(emitter as FxEmitter) || !what) throw new Error(`bad layer ${presetId}: ${text}`);
  const [sprite, spriteShape] = what.startsWith("@") ? what.slice(1).split(":") : [undefined, undefined];
  const shape = (sprite ? (spriteShape ?? "circle") : what) as FxShape;
  if (!FX_SHAPES.includes(shape) || (sprite && !(FX_SPRITES as readonly string[]).includes(sprite)))
    throw new Error(`bad layer ${presetId}: ${text}`);
  const named = NAMED_PALETTES[presetId];
  if (!named) throw new Error(`no palette for ${presetId}`);
  const palette = sprite
    ? shape === "moon"
      ? MOONLIGHT
      : WHITE
    : (OWN_PALETTES[`${presetId}/${index}`] ?? named);
  const stated = STATED_OPTS[`${presetId}/${index}`];
  const opts = stated ?? (sprite ? undefined : EMITTER_OPTS[emitter as FxEmitter]);
  return {
    emitter: emitter as FxEmitter,
    count: Number(count),
    palette,
    shape,
    ...(sprite ? { sprite } : {}),
    ...(delay ? { delay: Number(delay) } : {}),
    ...(opts ? { opts } : {}),
  };
}

/** Added first to every rich effect. */
export const AMBIENT_SPARKLE_LAYER: FxLayer = {
  emitter: "fall",
  count: 34,
  shape: "sparkle",
  delay: 0.12,
  palette: [
    [1, 0.86, 0.46],
    [1, 0.95, 0.72],
    [1, 0.78, 0.36],
  ],
  opts: {
    vyMin: -0.18, vyMax: -0.5, g: -0.035, lifeMin: 4.2, lifeMax: 7, szMin: 5, szMax: 11,
    faMin: 0.5, faMax: 1.3, ffMin: 0.7, ffMax: 1.7, tw: true,
  }, // prettier-ignore
};

const band = (count: number, szMin: number, szMax: number, alpha: number): WeatherBand => ({
  count,
  szMin,
  szMax,
  alpha,
});

const RAIN: Palette = [
  [0.55, 0.7, 0.95],
  [0.6, 0.78, 1],
  [0.72, 0.85, 1],
];

export const WEATHER_PRESETS: readonly WeatherPreset[] = [
  {
    condition: "clear",
    palette: [[1, 0.92, 0.6], [1, 0.85, 0.45], [1, 0.97, 0.8]],
    interval: 0.5, ambient: band(1, 5, 9, 0.6), transition: band(34, 6, 11, 0.8),
  },
  {
    condition: "clouds",
    palette: [[0.85, 0.87, 0.9], [0.92, 0.94, 0.97], [0.8, 0.83, 0.88]],
    interval: 0.9, ambient: band(1, 40, 58, 0.26), transition: band(9, 42, 60, 0.4),
  },
  {
    condition: "fog",
    palette: [[0.86, 0.88, 0.9], [0.9, 0.92, 0.94]],
    interval: 0.7, ambient: band(1, 48, 62, 0.2), transition: band(11, 50, 66, 0.34),
  },
  { condition: "rain", palette: RAIN, interval: 0.05, ambient: band(3, 4, 7, 0.7), transition: band(46, 4, 8, 0.85) },
  {
    condition: "snow",
    palette: [[1, 1, 1], [0.85, 0.92, 1], [0.95, 0.97, 1]],
    interval: 0.18, ambient: band(1, 6, 11, 0.85), transition: band(40, 7, 13, 0.95),
  },
  {
    condition: "thunder", palette: RAIN, interval: 0.05, ambient: band(3, 4, 7, 0.7), transition: band(46, 4, 8, 0.85),
    flash: {
      ambient: band(6, 50, 62, 0.5), transition: band(10, 54, 70, 0.75), cooldownMin: 3.5, cooldownMax: 8,
      palette: [[1, 1, 1], [0.95, 0.97, 1]],
    },
  },
  {
    condition: "wind",
    palette: [[0.6, 0.8, 0.55], [0.8, 0.85, 0.6], [0.72, 0.62, 0.46]],
    interval: 0.12, ambient: band(2, 5, 9, 0.7), transition: band(26, 5, 10, 0.85),
  },
]; // prettier-ignore
