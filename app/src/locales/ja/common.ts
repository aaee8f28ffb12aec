import type zh from "../zh/common";

export default {
  soldOut: "売り切れ",
  buy: "購入",
  stock: "在庫",
  back: "戻る",
} satisfies typeof zh;
