export default {
  soldOut: "已售罄",
  buy: "购买",
  stock: "库存",
  back: "返回",
};
