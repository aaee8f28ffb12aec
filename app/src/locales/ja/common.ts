import type zh from "../zh/common";

export default {
  soldOut: "売り切れ",
  buy: "購入",
  stock: "在庫",
  back: "戻る",
  shopUnreachable: "ショップに接続できません",
  shopUnreachableHint: "インターネット接続を確認して、もう一度お試しください。",
  retry: "再試行",
  networkError: "ネットワークエラー：ショップに接続できません。もう一度お試しください",
  notifications: "通知",
} satisfies typeof zh;
