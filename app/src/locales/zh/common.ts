export default {
  soldOut: "已售罄",
  buy: "购买",
  stock: "库存",
  back: "返回",
  shopUnreachable: "无法连接到商店",
  shopUnreachableHint: "请检查网络连接后重试。",
  retry: "重试",
  networkError: "网络错误，无法连接到商店，请稍后重试",
  notifications: "通知",
};
