// The platform codes the client knows, with labels and icons of its own. The
// service's category list may carry more; those are labelled by their code.

export interface KnownPlatform {
  code: string;
  labelZh: string;
  labelEn: string;
  icon: string;
}

const ownName = (code: string, name: string): KnownPlatform => ({
  code,
  labelZh: name,
  labelEn: name,
  icon: code,
});

export const PLATFORM_REGISTRY: readonly KnownPlatform[] = [
  ownName("instagram", "Instagram"),
  ownName("telegram", "Telegram"),
  ownName("twitter", "Twitter"),
  ownName("tiktok", "TikTok"),
  ownName("facebook", "Facebook"),
  ownName("gmail", "Gmail"),
  ownName("reddit", "Reddit"),
  ownName("linkedin", "LinkedIn"),
  ownName("vk", "VK"),
  { code: "odnoklassniki", labelZh: "OK", labelEn: "Odnoklassniki", icon: "odnoklassniki" },
  // Grouping platforms: their subcategories are platforms of their own.
  { code: "games", labelZh: "游戏账号", labelEn: "Games", icon: "gamepad" },
  { code: "other-accounts", labelZh: "其他账号", labelEn: "Other Accounts", icon: "user-circle" },
  { code: "other-emails", labelZh: "其他邮箱", labelEn: "Other Emails", icon: "envelope" },
];

const byCode = new Map(PLATFORM_REGISTRY.map((platform) => [platform.code, platform]));

export function knownPlatform(code: string | null | undefined): KnownPlatform | undefined {
  return code ? byCode.get(code) : undefined;
}

// The word for accounts that the category headings already carry, per language.
const ACCOUNT_WORD = /(?:账号|\s*Accounts?|\s*アカウント|\s*계정)$/i;

/** A category name inside "{name} accounts" headings: "游戏账号" reads "游戏", so the word is not doubled. */
export function nameBeforeAccounts(name: string): string {
  const stripped = name.replace(ACCOUNT_WORD, "");
  return stripped.trim() === "" ? name : stripped;
}
