import type zh from "../zh/appHeader";

export default {
  account: "Account",
  recharge: "Recharge",
  ledger: "Transactions",
  security: "Security",
  categories: "Categories",
  buy: "Product",
  orderDetail: "Order Details",
  orders: "Orders",
  download: "Get the App",
  login: "Log in",
  back: "Back",
  settings: "Settings",
} satisfies typeof zh;
