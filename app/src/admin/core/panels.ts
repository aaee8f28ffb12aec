// The console's seventeen panels: keys, labels, menu groups and the mobile overview.

export const PANEL_KEYS = [
  "products",
  "sales",
  "settings",
  "agent-usage",
  "ai-prompts",
  "ai-skills",
  "pet-system",
  "support-sessions",
  "support-faq",
  "support-integration",
  "aftersales",
  "categories",
  "accsmarket",
  "buyaccs",
  "novproxy",
  "resend",
  "reconcile",
] as const;

export type PanelKey = (typeof PANEL_KEYS)[number];

export const DEFAULT_PANEL: PanelKey = "products";

export function isPanelKey(value: unknown): value is PanelKey {
  return typeof value === "string" && (PANEL_KEYS as readonly string[]).includes(value);
}

/** A panel's label: a key of the console's text table, or a supplier's own name. */
export type PanelLabel = { key: string } | { fixed: string };

export interface PanelInfo {
  label: PanelLabel;
  icon: string;
}

export const PANELS: Readonly<Record<PanelKey, PanelInfo>> = {
  products: { label: { key: "products" }, icon: "📦" },
  sales: { label: { key: "salesMenu" }, icon: "📈" },
  settings: { label: { key: "settings" }, icon: "⚙️" },
  "agent-usage": { label: { key: "agentUsageMenu" }, icon: "📊" },
  "ai-prompts": { label: { key: "aiPromptsMenu" }, icon: "📝" },
  "ai-skills": { label: { key: "aiSkillsMenu" }, icon: "🧩" },
  "pet-system": { label: { key: "petSystemMenu" }, icon: "🐧" },
  "support-sessions": { label: { key: "supportSessionsMenu" }, icon: "💬" },
  "support-faq": { label: { key: "supportFaqMenu" }, icon: "❓" },
  "support-integration": { label: { key: "supportIntegrationMenu" }, icon: "🔌" },
  aftersales: { label: { key: "aftersalesMenu" }, icon: "📋" },
  categories: { label: { key: "categoryMgmt" }, icon: "🗂️" },
  accsmarket: { label: { fixed: "AccsMarket" }, icon: "🛒" },
  buyaccs: { label: { fixed: "BuyAccs" }, icon: "🛍️" },
  novproxy: { label: { fixed: "NOVPROXY" }, icon: "🌐" },
  resend: { label: { fixed: "Resend" }, icon: "📬" },
  reconcile: { label: { key: "reconcileMenu" }, icon: "📒" },
};

export function panelLabel(key: PanelKey, t: (key: string) => string): string {
  const { label } = PANELS[key];
  return "fixed" in label ? label.fixed : t(label.key);
}

export type MenuGroupId = "support" | "aftersales" | "supplier";

export interface MenuGroup {
  id: MenuGroupId;
  labelKey: string;
  icon: string;
  panels: readonly PanelKey[];
}

/** The menu: these first, then the groups, in this order. */
export const TOP_LEVEL_PANELS: readonly PanelKey[] = [
  "products",
  "sales",
  "settings",
  "agent-usage",
  "ai-prompts",
  "ai-skills",
  "pet-system",
];

export const MENU_GROUPS: readonly MenuGroup[] = [
  {
    id: "support",
    labelKey: "supportMenu",
    icon: "🎧",
    panels: ["support-sessions", "support-faq", "support-integration"],
  },
  { id: "aftersales", labelKey: "aftersalesGroupMenu", icon: "🛟", panels: ["aftersales"] },
  {
    id: "supplier",
    labelKey: "supplierMgmt",
    icon: "🏷️",
    panels: ["categories", "accsmarket", "buyaccs", "novproxy", "resend", "reconcile"],
  },
];

export function groupOf(panel: PanelKey): MenuGroupId | undefined {
  return MENU_GROUPS.find((group) => group.panels.includes(panel))?.id;
}

/** Web menu: one group open at most; clicking the open one closes it. */
export function toggleSingleGroup(open: MenuGroupId | null, clicked: MenuGroupId): MenuGroupId | null {
  return open === clicked ? null : clicked;
}

/** Desktop menu: any number of groups open at once. */
export function toggleGroup(open: ReadonlySet<MenuGroupId>, clicked: MenuGroupId): ReadonlySet<MenuGroupId> {
  const next = new Set(open);
  if (next.has(clicked)) next.delete(clicked);
  else next.add(clicked);
  return next;
}

/** Desktop menu: the group holding a highlighted panel opens and stays open when the highlight moves on. */
export function withGroupOf(open: ReadonlySet<MenuGroupId>, panel: PanelKey): ReadonlySet<MenuGroupId> {
  const group = groupOf(panel);
  return !group || open.has(group) ? open : new Set(open).add(group);
}

export interface MobileRow {
  panel: PanelKey;
  emoji: string;
  tint: string;
}

export interface MobileSection {
  id: "core" | "support" | "ai" | "supplier" | "system";
  titleKey: string;
  rows: readonly MobileRow[];
}

/** The mobile overview groups the same panels its own way, each row with an emoji and a tint. */
export const MOBILE_SECTIONS: readonly MobileSection[] = [
  {
    id: "core",
    titleKey: "m.grpCore",
    rows: [
      { panel: "products", emoji: "📦", tint: "#eefaf1" },
      { panel: "sales", emoji: "📈", tint: "#eefaf1" },
      { panel: "aftersales", emoji: "🛟", tint: "#fbeee0" },
    ],
  },
  {
    id: "support",
    titleKey: "supportMenu",
    rows: [
      { panel: "support-sessions", emoji: "💬", tint: "#e4f4fb" },
      { panel: "support-faq", emoji: "❓", tint: "#eefaf1" },
      { panel: "support-integration", emoji: "🔌", tint: "#efe9fb" },
    ],
  },
  {
    id: "ai",
    titleKey: "m.grpAi",
    rows: [
      { panel: "agent-usage", emoji: "📊", tint: "#e6f1fb" },
      { panel: "ai-prompts", emoji: "📝", tint: "#e4f4fb" },
      { panel: "ai-skills", emoji: "🧩", tint: "#fbe9ef" },
      { panel: "pet-system", emoji: "🐧", tint: "#f0f6df" },
    ],
  },
  {
    id: "supplier",
    titleKey: "supplierMgmt",
    rows: [
      { panel: "categories", emoji: "🗂️", tint: "#eefaf1" },
      { panel: "accsmarket", emoji: "🛒", tint: "#fdeaea" },
      { panel: "buyaccs", emoji: "🛍️", tint: "#eefaf1" },
      { panel: "novproxy", emoji: "🌐", tint: "#e9edfd" },
      { panel: "resend", emoji: "📬", tint: "#eafaf0" },
      { panel: "reconcile", emoji: "📒", tint: "#eefaf1" },
    ],
  },
  { id: "system", titleKey: "m.grpSystem", rows: [{ panel: "settings", emoji: "⚙️", tint: "#fbeee0" }] },
];

/** The panel the address names in its query parameter `p`, if it names one. */
export function panelFromQuery(search: string): PanelKey | undefined {
  const named = new URLSearchParams(search).get("p");
  return isPanelKey(named) ? named : undefined;
}
