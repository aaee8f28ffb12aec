// The storefront pet's settings; procedures of the settings router.
import { mutation, query } from "../../../core/rpc";
import type { FxEffect, WeatherPreset } from "../../pet/effect-catalogue";

export interface FxConfig {
  master: boolean;
  /** Stored overrides of built-in effects and custom effects. */
  effects: FxEffect[];
  disabled: string[];
  /** Stored weather presets, one per condition at most. */
  weather: WeatherPreset[];
  triggers: { holiday: Record<string, string>; everyday: string[] };
}

export interface ThinkFeeds {
  value: string;
  urls: string[];
  max: number;
}

export interface FeedReport {
  url: string;
  ok: boolean;
  title: string;
  items: { title: string; link: string }[];
  error?: string;
}

export interface HolidayCopy {
  key: string;
  zh: string[];
  en: string[];
}

export type WeatherDef = Omit<WeatherPreset, "condition">;

export const petSettings = {
  getPetEnabled: query<undefined, { enabled: boolean }>("staff"),
  togglePet: mutation<{ enabled: boolean }, unknown>("staff"),
  getChatProvider: query<
    undefined,
    { value: string; default: string; providers: { name: string; enabled: boolean; hasModel: boolean }[] }
  >("staff"),
  setChatProvider: mutation<{ value: string }, unknown>("staff"),
  getWeatherConfig: query<undefined, { enabled: boolean; windKph: number; windDefault: number }>("staff"),
  setWeatherConfig: mutation<{ enabled: boolean } | { windKph: number }, unknown>("staff"),
  getFxConfig: query<undefined, FxConfig>("staff"),
  setFxEnabled: mutation<{ enabled: boolean; id?: string }, unknown>("staff"),
  resetFx: mutation<{ scope: "all" }, unknown>("staff"),
  setFxEffect: mutation<FxEffect, { effect: FxEffect }>("staff"),
  deleteFxEffect: mutation<{ id: string }, { reverted: boolean }>("staff"),
  setWeatherFx: mutation<{ condition: string; def?: WeatherDef }, { cleared: boolean }>("staff"),
  setFxTriggers: mutation<{ holiday: Record<string, string>; everyday: string[] }, { cleared: boolean }>(
    "staff",
  ),
  getHolidayCopies: query<undefined, { items: HolidayCopy[] }>("staff"),
  setHolidayCopy: mutation<{ key: string; zh: string[]; en: string[] }, { cleared: boolean }>("staff"),
  getPetThinkRss: query<undefined, ThinkFeeds>("staff"),
  setPetThinkRss: mutation<{ value: string }, ThinkFeeds>("staff"),
  checkPetThinkRss: mutation<Record<string, never>, { feeds: FeedReport[] }>("staff"),
};
