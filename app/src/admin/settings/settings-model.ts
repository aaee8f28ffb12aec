// The settings panel's rules: which card a stored key belongs to, how the
// editor's cards are built from the saved layout, the proxy form's checks,
// provider order and presets. Plain functions, tested without a DOM.

export const SETTING_GROUPS = [
  "general", "feature_flags", "email", "pay_xunhu", "pay_crypto", "wallet", "external_api", "proxy",
  "accs_login", "accs_sync", "accs_restock", "accs_health", "buyaccs", "sales", "support", "pet", "other",
] as const; // prettier-ignore

export type SettingGroup = (typeof SETTING_GROUPS)[number];

const EXACT: Readonly<Record<string, SettingGroup>> = {
  admin_email: "general",
  api_key: "general",
  public_site_url: "general",
  audit_mode: "general",
  agent_enabled: "general",
  customer_service_enabled: "feature_flags",
  rave_pet_enabled: "feature_flags",
  github_token: "external_api",
};

// Order matters: the general "accs_" comes after the specific ones.
const PREFIXES: readonly [string, SettingGroup][] = [
  ["resend_", "email"], ["xunhu_pay_", "pay_xunhu"], ["nowpayments_", "pay_crypto"],
  ["tron_", "wallet"], ["collection_wallet_", "wallet"], ["testnet_", "wallet"], ["mainnet_", "wallet"], ["blob_", "wallet"],
  ["exchange_rate_", "external_api"], ["translate_", "external_api"], ["deepseek_", "external_api"], ["capsolver_", "external_api"],
  ["proxy_", "proxy"], ["accs_login_", "accs_login"], ["playwright_", "accs_login"], ["accs_restock_", "accs_restock"],
  ["accs_health_", "accs_health"], ["accs_low_balance_", "accs_health"], ["accs_alert_", "accs_health"], ["accs_select_", "accs_health"],
  ["accs_", "accs_sync"], ["buyaccs_", "buyaccs"], ["direct_", "feature_flags"], ["sales_", "sales"],
  ["support_", "support"], ["kb_", "support"], ["web_search_", "support"], ["ai_auto_handoff", "support"],
  ["telegram_", "support"], ["lark_", "support"], ["llm:", "support"], ["rave_", "pet"], ["holiday_copy", "pet"],
]; // prettier-ignore

export function groupOfKey(rawKey: string): SettingGroup {
  const key = rawKey.trim();
  return EXACT[key] ?? PREFIXES.find(([prefix]) => key.startsWith(prefix))?.[1] ?? "other";
}

export interface SettingRow {
  key: string;
  value: string;
}

export interface LayoutCard {
  group: string;
  keys: string[];
}

export interface EditorCard {
  group: string;
  rows: SettingRow[];
}

const groupRank = (group: string) => {
  const known = (SETTING_GROUPS as readonly string[]).indexOf(group);
  return known < 0 ? SETTING_GROUPS.length : known;
};

/** The saved layout first (keys that still exist, each once), then every other row in its key's group. */
export function buildCards(rows: readonly SettingRow[], layout: readonly LayoutCard[]): EditorCard[] {
  const byKey = new Map(rows.map((row) => [row.key, row]));
  const placed = new Set<string>();
  const cards = new Map<string, SettingRow[]>();
  for (const card of layout) {
    const list = cards.get(card.group) ?? [];
    for (const key of card.keys) {
      const row = byKey.get(key);
      if (!row || placed.has(key)) continue;
      placed.add(key);
      list.push(row);
    }
    cards.set(card.group, list);
  }
  for (const row of rows) {
    if (placed.has(row.key)) continue;
    const group = groupOfKey(row.key);
    cards.set(group, [...(cards.get(group) ?? []), row]);
  }
  // Saved cards keep their place; the rest follow in the fixed group order, unknown names alphabetically.
  const saved = layout.map((card) => card.group);
  const order = (group: string): [number, string] => {
    const at = saved.indexOf(group);
    return at >= 0 ? [at, ""] : [saved.length + groupRank(group), group];
  };
  return [...cards.entries()]
    .sort(([a], [b]) => {
      const [rankA, nameA] = order(a);
      const [rankB, nameB] = order(b);
      return rankA - rankB || nameA.localeCompare(nameB);
    })
    .map(([group, list]) => ({ group, rows: list }));
}

/** What "save all" sends, in order; or the reason it stops before sending anything. */
export type SavePlan =
  | { ok: true; sets: SettingRow[]; deletes: string[]; layout: LayoutCard[] }
  | { ok: false; error: "blank" | "duplicate"; key?: string };

export interface EditedRow extends SettingRow {
  /** The key as stored, absent for a new entry. */
  storedKey?: string;
  storedValue?: string;
}

export function planSave(cards: readonly { group: string; rows: EditedRow[] }[]): SavePlan {
  const seen = new Set<string>();
  for (const row of cards.flatMap((card) => card.rows)) {
    const key = row.key.trim();
    if (!key) return { ok: false, error: "blank" };
    if (seen.has(key)) return { ok: false, error: "duplicate", key };
    seen.add(key);
  }
  const sets: SettingRow[] = [];
  const deletes: string[] = [];
  for (const row of cards.flatMap((card) => card.rows)) {
    const key = row.key.trim();
    if (row.storedKey === undefined || key !== row.storedKey || row.value !== row.storedValue)
      sets.push({ key, value: row.value });
    if (row.storedKey !== undefined && key !== row.storedKey) deletes.push(row.storedKey);
  }
  const layout = cards
    .map((card) => ({ group: card.group, keys: card.rows.map((row) => row.key.trim()).filter(Boolean) }))
    .filter((card) => card.keys.length > 0);
  return { ok: true, sets, deletes, layout };
}

/** The pool as typed: one address per line or comma, blanks dropped. */
export const parsePool = (text: string): string[] =>
  text
    .split(/[\n,]/)
    .map((entry) => entry.trim())
    .filter(Boolean);

const within = (value: string, min: number, max: number) => {
  const n = Number(value);
  return value.trim() !== "" && Number.isFinite(n) && n >= min && n <= max;
};

export interface ProxyNumbers {
  cooldownMs: string;
  maxFailures: string;
  cf1106MaxRetries: string;
}

export const proxyNumbersValid = ({ cooldownMs, maxFailures, cf1106MaxRetries }: ProxyNumbers): boolean =>
  within(cooldownMs, 0, 86_400_000) && within(maxFailures, 1, 50) && within(cf1106MaxRetries, -1, 1000);

export interface Ordered {
  id: number;
  priority: number;
}

export const byPriority = <P extends Ordered>(providers: readonly P[]): P[] =>
  [...providers].sort((a, b) => a.priority - b.priority || a.id - b.id);

/** The dragged provider taken out and put at the target's place; priorities become positions from 1. */
export function moveProvider<P extends Ordered>(ordered: readonly P[], from: number, to: number): Ordered[] {
  const list = [...ordered];
  const [moved] = list.splice(from, 1);
  if (moved) list.splice(to, 0, moved);
  return list.map((provider, index) => ({ id: provider.id, priority: index + 1 }));
}

export type ProviderFormat = "openai" | "anthropic";

export interface ProviderPreset {
  id: string;
  label: string;
  base: string;
  /** Whether the base takes "/v1" (OpenAI style) or "/anthropic" by format. */
  suffixed: boolean;
  models: Partial<Record<ProviderFormat, string[]>>;
  format: ProviderFormat;
}

const XIAOMI_MODELS = ["mimo-v2.5-pro", "mimo-v2.5", "mimo-v2-flash"];
const ANTHROPIC_MODELS = ["claude-sonnet-4-6", "claude-opus-4-8", "claude-haiku-4-5-20251001"];

export const PROVIDER_PRESETS: readonly ProviderPreset[] = [
  {
    id: "deepseek", label: "DeepSeek", base: "https://api.deepseek.com", suffixed: true, format: "openai",
    models: { openai: ["deepseek-v4-flash", "deepseek-v4-pro"], anthropic: ["deepseek-v4-flash", "deepseek-v4-pro"] },
  },
  {
    id: "minimax", label: "MiniMax", base: "https://api.minimaxi.com", suffixed: true, format: "openai",
    models: { openai: ["MiniMax-M3", "MiniMax-M2.7"], anthropic: ["MiniMax-M3", "MiniMax-M2.7"] },
  },
  {
    id: "xiaomi", label: "Xiaomi (按量付费)", base: "https://api.xiaomimimo.com", suffixed: true, format: "openai",
    models: { openai: XIAOMI_MODELS, anthropic: XIAOMI_MODELS },
  },
  {
    id: "xiaomi-tp", label: "Xiaomi (Token Plan)", base: "https://token-plan.xiaomimimo.com", suffixed: true,
    format: "openai", models: { openai: XIAOMI_MODELS, anthropic: XIAOMI_MODELS },
  },
  {
    id: "anthropic", label: "Anthropic", base: "https://api.anthropic.com", suffixed: false, format: "anthropic",
    models: { anthropic: ANTHROPIC_MODELS },
  },
]; // prettier-ignore

export const OPENAI_MODEL_CHOICES = [
  "deepseek-v4-flash", "deepseek-v4-pro", "MiniMax-M3", "MiniMax-M2.7", "mimo-v2.5-pro", "mimo-v2.5",
  "mimo-v2-flash", "gpt-5.2", "gpt-5-mini", "gemini-2.5-pro", "gemini-2.5-flash", "qwen-max",
]; // prettier-ignore

export const modelChoices = (format: ProviderFormat) =>
  format === "anthropic" ? ANTHROPIC_MODELS : OPENAI_MODEL_CHOICES;

export function presetBaseUrl(preset: ProviderPreset, format: ProviderFormat): string {
  if (!preset.suffixed) return preset.base;
  return format === "anthropic" ? `${preset.base}/anthropic` : `${preset.base}/v1`;
}

/** The name a preset fills in: its id with the first letter in upper case. */
export const presetName = (preset: ProviderPreset) => preset.id.charAt(0).toUpperCase() + preset.id.slice(1);

export const splitModels = (text: string): string[] =>
  text
    .split(",")
    .map((model) => model.trim())
    .filter(Boolean);

export const numberOr = (text: string, fallback: number): number => {
  const n = Number(text);
  return text.trim() !== "" && Number.isFinite(n) ? n : fallback;
};

export type Thinking = "follow" | "on" | "off";

/** Forcing thinking on is ignored by providers whose API has no field for it. */
export const thinkingIgnored = (
  thinking: Thinking,
  provider: string,
  providers: readonly { name: string; thinkable: boolean }[],
) => thinking === "on" && provider !== "" && providers.some((p) => p.name === provider && !p.thinkable);
