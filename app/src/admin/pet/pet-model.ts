// The pet panel's rules that need no screen: which chat provider is shown as
// chosen, the id proposed for a clone, colour entries, holiday lines, the
// wind threshold, and the holidays the console knows.
import { BUILTIN_EFFECT_IDS, EFFECT_ID_PATTERN } from "./effects";
import type { FxEffect, Rgb } from "./effect-catalogue";

export interface ChatProviderChoice {
  name: string;
  enabled: boolean;
  hasModel: boolean;
}

/** The providers that can be chosen: enabled, with a model. */
export const choosableProviders = (providers: readonly ChatProviderChoice[]) =>
  providers.filter((p) => p.enabled && p.hasModel);

/**
 * The shown choice for a stored keyword: "" (the default entry) when empty;
 * else the provider whose lower-cased name equals it; else the first whose
 * name contains it or is contained in it; else the default entry.
 */
export function chosenProvider(keyword: string, providers: readonly ChatProviderChoice[]): string {
  const k = keyword.trim().toLowerCase();
  if (!k) return "";
  const choices = choosableProviders(providers);
  const exact = choices.find((p) => p.name.toLowerCase() === k);
  if (exact) return exact.name;
  const near = choices.find((p) => p.name.toLowerCase().includes(k) || k.includes(p.name.toLowerCase()));
  return near?.name ?? "";
}

/** The id proposed for a clone of (or a new effect from) `sourceId`, free among `taken`. */
export function proposeEffectId(sourceId: string, taken: Iterable<string>): string {
  const used = new Set(taken);
  const base = sourceId.replace(/[^A-Za-z0-9_-]/g, "").slice(0, 35) || "fx_custom";
  if (!used.has(base)) return base;
  for (let n = 2; n <= 998; n += 1) {
    const id = `${base}_${n}`;
    if (!used.has(id)) return id;
  }
  return base;
}

export const isEffectId = (id: string) => EFFECT_ID_PATTERN.test(id);

export type EffectKind = "builtin" | "custom" | "modified";

/** Built-in as shipped, a built-in overridden by a stored record, or a custom effect. */
export function effectKind(id: string, stored: readonly FxEffect[]): EffectKind {
  const builtin = BUILTIN_EFFECT_IDS.includes(id);
  if (!builtin) return "custom";
  return stored.some((e) => e.id === id) ? "modified" : "builtin";
}

const hex2 = (fraction: number) =>
  Math.round(Math.min(1, Math.max(0, fraction)) * 255)
    .toString(16)
    .padStart(2, "0");

export const rgbToHex = ([r, g, b]: Rgb): string => `#${hex2(r)}${hex2(g)}${hex2(b)}`;

/** "#rrggbb" as fractions; an unreadable entry counts as white. */
export function hexToRgb(text: string): Rgb {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text.trim());
  if (!m?.[1] || !m[2] || !m[3]) return [1, 1, 1];
  const f = (h: string) => Math.round((parseInt(h, 16) / 255) * 1000) / 1000;
  return [f(m[1]), f(m[2]), f(m[3])];
}

/** A text area's lines as stored: trimmed, empty ones dropped, at most the first 12. */
export const holidayLines = (text: string): string[] =>
  text
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean)
    .slice(0, 12);

/** The wind threshold typed, when it is a whole number from 5 to 200. */
export function windThreshold(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= 5 && n <= 200 ? n : null;
}

/** A number typed into a field, clamped; blank or unreadable gives `fallback`. */
export function numberEntry(text: string, min: number, max: number, fallback: number): number {
  const n = Number(text);
  if (text.trim() === "" || !Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, n));
}

export interface Holiday {
  key: string;
  zh: string;
  en: string;
  effect: string;
  /** "MM-DD", or "lunar" for holidays of the lunar calendar. */
  date: string;
  lines: { zh: readonly string[]; en: readonly string[] };
}

const h = (
  key: string,
  zh: string,
  en: string,
  effect: string,
  date: string,
  zhLines: string[],
  enLines: string[],
): Holiday => ({ key, zh, en, effect, date, lines: { zh: zhLines, en: enLines } });

export const HOLIDAYS: readonly Holiday[] = [
  h("newyear", "元旦", "New Year's Day", "fxNewYear", "01-01",
    ["新年快乐!愿你万事顺意~", "新的一年,一起加油吧!", "元旦啦,今天也要开开心心!"],
    ["Happy New Year! May everything go your way.", "A new year, a fresh start — let's go!", "New Year's Day! Stay cheerful today."]),
  h("spring", "春节", "Spring Festival", "fxSpring", "lunar",
    ["过年好!红包拿来~", "春节快乐,阖家团圆!", "新春大吉,福气满满!"],
    ["Happy Spring Festival! Red envelope, please~", "Happy Lunar New Year to you and yours!", "Good fortune all year round!"]),
  h("lantern", "元宵节", "Lantern Festival", "fxLantern", "lunar",
    ["元宵节快乐,记得吃汤圆!", "月圆灯亮,团团圆圆~", "猜灯谜去咯!"],
    ["Happy Lantern Festival! Don't forget the tangyuan.", "Round moon, bright lanterns~", "Let's go solve lantern riddles!"]),
  h("valentine", "情人节", "Valentine's Day", "fxValentine", "02-14",
    ["情人节快乐,爱你哟~", "今天空气里都是甜甜的味道!", "送你一颗小心心 ❤"],
    ["Happy Valentine's Day!", "Love is in the air today!", "Here's a little heart for you ❤"]),
  h("women", "妇女节", "Women's Day", "fxWomen", "03-08",
    ["女神节快乐,永远闪闪发光!", "愿你被温柔以待~", "今天你最美!"],
    ["Happy Women's Day — keep shining!", "May the world be kind to you~", "You're wonderful today!"]),
  h("aprilfool", "愚人节", "April Fools' Day", "fxAprilFool", "04-01",
    ["愚人节快乐,小心被整蛊哦!", "今天说的话都不算数~", "嘿嘿,我才没有骗你!"],
    ["Happy April Fools'! Watch out for pranks.", "Nothing said today counts~", "Hehe, I'd never fool you!"]),
  h("labor", "劳动节", "Labor Day", "fxLabor", "05-01",
    ["劳动节快乐,辛苦啦!", "好好休息,出去走走吧~", "劳动最光荣!"],
    ["Happy Labor Day — you've earned it!", "Take a break and get outside~", "Hard work deserves a cheer!"]),
  h("love520", "520", "520 Love Day", "fxLove520", "05-20",
    ["520,我爱你!", "今天要把爱说出口哦~", "甜度超标的一天!"],
    ["520 — I love you!", "Say your love out loud today~", "A day full of sweetness!"]),
  h("children", "儿童节", "Children's Day", "fxChildren", "06-01",
    ["儿童节快乐,永远童心未泯!", "今天可以多吃一颗糖~", "一起做回小朋友吧!"],
    ["Happy Children's Day — stay young at heart!", "One more candy today~", "Let's be kids again!"]),
  h("duanwu", "端午节", "Dragon Boat Festival", "fxDuanwu", "lunar",
    ["端午安康,记得吃粽子!", "甜粽还是咸粽?", "赛龙舟啦,加油加油!"],
    ["Happy Dragon Boat Festival! Have a zongzi.", "Sweet or savoury zongzi?", "Go, dragon boats, go!"]),
  h("qixi", "七夕", "Qixi Festival", "fxQixi", "lunar",
    ["七夕快乐,鹊桥相会~", "愿有情人终成眷属!", "今晚看星星吗?"],
    ["Happy Qixi! The magpie bridge is up~", "May lovers be together!", "Stargazing tonight?"]),
  h("midautumn", "中秋节", "Mid-Autumn Festival", "fxMidAutumn", "lunar",
    ["中秋快乐,月饼吃了吗?", "但愿人长久,千里共婵娟。", "今晚的月亮好圆呀!"],
    ["Happy Mid-Autumn Festival! Had a mooncake?", "Near or far, we share the same moon.", "What a round moon tonight!"]),
  h("national", "国庆节", "National Day", "fxNational", "10-01",
    ["国庆快乐!", "假期愉快,玩得开心~", "出门注意安全哦!"],
    ["Happy National Day!", "Enjoy the holiday~", "Travel safe out there!"]),
  h("halloween", "万圣节", "Halloween", "fxHalloween", "10-31",
    ["不给糖就捣蛋!", "万圣节快乐,嘘~有鬼!", "南瓜灯点起来!"],
    ["Trick or treat!", "Happy Halloween — boo!", "Light up the jack-o'-lanterns!"]),
  h("christmaseve", "平安夜", "Christmas Eve", "fxChristmasEve", "12-24",
    ["平安夜快乐,吃个苹果吧!", "愿你平平安安~", "今晚会下雪吗?"],
    ["Merry Christmas Eve!", "Wishing you a peaceful night~", "Will it snow tonight?"]),
  h("christmas", "圣诞节", "Christmas", "fxChristmas", "12-25",
    ["圣诞快乐!", "圣诞老人来送礼物啦~", "叮叮当,叮叮当!"],
    ["Merry Christmas!", "Santa's bringing presents~", "Jingle bells, jingle bells!"]),
]; // prettier-ignore

/** The holiday whose built-in effect this is, if any. */
export const holidayOfEffect = (id: string): Holiday | undefined => HOLIDAYS.find((x) => x.effect === id);
