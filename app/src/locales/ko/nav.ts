import type zh from "../zh/nav";

export default {
  appTabs: {
    home: "홈",
    categories: "카테고리",
    orders: "주문",
    recharge: "충전",
    support: "고객센터",
    account: "마이",
  },
  primaryNav: "Primary",
  collapseMenu: "Collapse menu",
  expandMenu: "Expand menu",
  minimize: "Minimize",
  maximize: "Maximize",
  close: "Close",
  themeAuto: "자동",
  theme: "테마 전환",
  language: "언어 변경",
  pullToAdmin: "아래로 당겨 관리자 화면으로",
  releaseToAdmin: "손을 떼면 관리자 화면으로",
  skipToContent: "본문으로 건너뛰기",
} satisfies typeof zh;
