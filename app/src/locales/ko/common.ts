import type zh from "../zh/common";

export default {
  soldOut: "품절",
  buy: "구매",
  stock: "재고",
  back: "뒤로",
  shopUnreachable: "상점에 연결할 수 없습니다",
  shopUnreachableHint: "인터넷 연결을 확인한 후 다시 시도해 주세요.",
  retry: "다시 시도",
  networkError: "네트워크 오류: 상점에 연결할 수 없습니다. 다시 시도해 주세요",
  notifications: "알림",
} satisfies typeof zh;
