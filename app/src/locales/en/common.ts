import type zh from "../zh/common";

export default {
  soldOut: "Sold Out",
  buy: "Buy",
  stock: "Stock",
  back: "Back",
  shopUnreachable: "Cannot reach the shop",
  shopUnreachableHint: "Check your internet connection and try again.",
  retry: "Retry",
  networkError: "Network error: cannot reach the shop, please try again",
  notifications: "Notifications",
} satisfies typeof zh;
