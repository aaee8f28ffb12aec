import type zh from "../zh/appHeader";

export default {
  account: "マイページ",
  recharge: "チャージ",
  ledger: "残高履歴",
  security: "セキュリティ設定",
  categories: "カテゴリ",
  buy: "商品",
  orderDetail: "注文詳細",
  orders: "注文",
  download: "アプリをダウンロード",
  login: "ログイン",
  back: "戻る",
  settings: "設定",
} satisfies typeof zh;
