import type zh from "../zh/nav";

export default {
  appTabs: {
    home: "Home",
    categories: "Categories",
    orders: "Orders",
    recharge: "Recharge",
    support: "Support",
    account: "Account",
  },
  primaryNav: "Primary",
  collapseMenu: "Collapse menu",
  expandMenu: "Expand menu",
  minimize: "Minimize",
  maximize: "Maximize",
  close: "Close",
  themeAuto: "Auto",
  theme: "Switch theme",
  language: "Change language",
  pullToAdmin: "Pull down for admin",
  releaseToAdmin: "Release for admin",
  skipToContent: "Skip to main content",
} satisfies typeof zh;
