// The window chrome speaks Chinese in zh and English in every other locale.
const ZH = {
  collapseMenu: "折叠菜单",
  expandMenu: "展开菜单",
  minimize: "最小化",
  maximize: "最大化",
  close: "关闭",
  themeAuto: "自动",
  primaryNav: "主导航",
};

const EN: typeof ZH = {
  collapseMenu: "Collapse menu",
  expandMenu: "Expand menu",
  minimize: "Minimize",
  maximize: "Maximize",
  close: "Close",
  themeAuto: "Auto",
  primaryNav: "Primary",
};

export type FrameLabels = typeof ZH;

export function frameLabels(locale: string): FrameLabels {
  return locale === "zh" ? ZH : EN;
}
