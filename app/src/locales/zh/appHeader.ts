export default {
  account: "我的",
  recharge: "充值",
  ledger: "余额流水",
  security: "安全设置",
  categories: "分类",
  buy: "商品",
  orderDetail: "订单详情",
  orders: "订单",
  download: "下载 App",
  login: "登录",
  back: "返回",
  settings: "设置",
};
