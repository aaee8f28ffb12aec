import type zh from "../zh/common";

export default {
  soldOut: "품절",
  buy: "구매",
  stock: "재고",
  back: "뒤로",
} satisfies typeof zh;
