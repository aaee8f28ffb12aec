import { knownPlatform } from "./platforms";

// Which icon a product shows when it names none of its own.

/** The names the icon set draws; any other name draws a generic person. */
export const ICON_NAMES = [
  "instagram",
  "telegram",
  "twitter",
  "tiktok",
  "facebook",
  "gmail",
  "reddit",
  "linkedin",
  "vk",
  "discord",
  "steam",
  "gamepad",
  "envelope",
  "snapchat",
  "twitch",
  "pinterest",
  "quora",
  "yelp",
  "odnoklassniki",
  "iqiyi",
  "tencent-video",
  "netease-music",
  "baidu-pan",
  "zhihu",
  "chatgpt",
  "microsoft",
  "apple",
  "youtube",
] as const;

export type IconName = (typeof ICON_NAMES)[number];

export const FALLBACK_ICON = "user-circle";

/** Membership redemption codes are sold under fixed titles; each has an icon of its own. */
const REDEMPTION_CODE_ICONS: Record<string, string> = {
  爱奇艺会员兑换码: "iqiyi",
  腾讯视频会员兑换码: "tencent-video",
  网易云音乐会员兑换码: "netease-music",
  百度网盘会员兑换码: "baidu-pan",
  知乎盐选会员兑换码: "zhihu",
};

/** Only the grouping platforms give their subcategories icons of their own. */
const SUBCATEGORY_ICONS: Record<string, Record<string, string>> = {
  "other-accounts": {
    "AI accounts": "robot",
    Marketplace: "store",
    Snapchat: "snapchat",
    Twitch: "twitch",
    Yelp: "yelp",
    Quora: "quora",
    Pinterest: "pinterest",
    Other: "user-circle",
  },
  games: { Discord: "discord", Steam: "steam" },
};

/** Tried in order on the lower-cased title; the first keyword found wins. */
const TITLE_KEYWORDS: ReadonlyArray<readonly [icon: string, keywords: readonly string[]]> = [
  ["telegram", ["telegram", "电报"]],
  ["twitter", ["twitter", "推特"]],
  ["tiktok", ["tiktok", "抖音"]],
  ["instagram", ["instagram"]],
  ["facebook", ["facebook", "脸书"]],
  ["discord", ["discord"]],
  ["twitch", ["twitch"]],
  ["gmail", ["gmail"]],
  ["steam", ["steam"]],
  ["reddit", ["reddit"]],
  ["linkedin", ["linkedin", "领英"]],
  ["pinterest", ["pinterest"]],
  ["snapchat", ["snapchat"]],
  ["quora", ["quora"]],
  ["yelp", ["yelp"]],
  ["chatgpt", ["chatgpt", "openai"]],
  ["microsoft", ["microsoft", "微软", "outlook"]],
  ["apple", ["apple", "苹果", "icloud"]],
];

export interface IconSubject {
  /** The product's own icon name; wins when not empty. */
  icon?: string | null;
  title?: string | null;
  category?: string | null;
  subcategory?: string | null;
}

/** The icon name of a product: its own, else by title, platform or keyword. */
export function resolveIconName({ icon, title, category, subcategory }: IconSubject): string {
  if (icon) return icon;
  const text = title ?? "";
  const redemptionIcon = REDEMPTION_CODE_ICONS[text];
  if (redemptionIcon) return redemptionIcon;

  const platform = knownPlatform(category);
  if (platform) {
    const subcategoryIcon = subcategory ? SUBCATEGORY_ICONS[platform.code]?.[subcategory] : undefined;
    return subcategoryIcon ?? platform.icon;
  }

  const lower = text.toLowerCase();
  const match = TITLE_KEYWORDS.find(([, keywords]) => keywords.some((keyword) => lower.includes(keyword)));
  return match?.[0] ?? FALLBACK_ICON;
}

/** The icon of a platform category: the service's own, else the registry's, else the generic one. */
export function platformIconName(code: string, icon?: string | null): string {
  return icon || knownPlatform(code)?.icon || FALLBACK_ICON;
}
