import type zh from "../zh/nav";

export default {
  appTabs: {
    home: "ホーム",
    categories: "カテゴリ",
    orders: "注文",
    recharge: "チャージ",
    support: "サポート",
    account: "マイページ",
  },
  primaryNav: "Primary",
  collapseMenu: "Collapse menu",
  expandMenu: "Expand menu",
  minimize: "Minimize",
  maximize: "Maximize",
  close: "Close",
  themeAuto: "自動",
  theme: "テーマを切り替え",
  language: "言語を切り替え",
  pullToAdmin: "引き下げて管理画面へ",
  releaseToAdmin: "指を離して管理画面へ",
  skipToContent: "メインコンテンツへ移動",
} satisfies typeof zh;
