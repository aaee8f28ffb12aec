import type zh from "../zh/common";

export default {
  soldOut: "Sold Out",
  buy: "Buy",
  stock: "Stock",
  back: "Back",
} satisfies typeof zh;
