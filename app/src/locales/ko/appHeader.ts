import type zh from "../zh/appHeader";

export default {
  account: "마이페이지",
  recharge: "충전",
  ledger: "잔액 내역",
  security: "보안 설정",
  categories: "카테고리",
  buy: "상품",
  orderDetail: "주문 상세",
  orders: "주문",
  download: "앱 다운로드",
  login: "로그인",
  back: "뒤로",
  settings: "설정",
} satisfies typeof zh;
