import type zh from "../zh/home";

export default {
  badge: "전자동 발송 · 즉시 수령",
  title: "글로벌 계정, 구매 즉시 사용",
  description:
    "Telegram, Instagram, TikTok, Gmail 등 전 세계 플랫폼의 완성형 계정을 판매합니다. 결제 후 자동으로 발송되며 로그인 정보가 곧바로 이메일로 전달됩니다.",
  auditBadge: "엄선된 계정 · 자동 발송",
  auditTitle: "인기 멤버십 계정, 구매 즉시 사용",
  auditDescription:
    "동영상, 클라우드 저장소, 음악 등 인기 멤버십 계정을 엄선했습니다. 결제 후 자동으로 발송되며 로그인 정보가 곧바로 이메일로 전달됩니다.",
  stepsTitle: "구매 절차",
  steps: ["상품 선택", "수신 이메일 입력", "QR 코드로 결제", "자동 발송"],
  recentOrders: "최근 거래",
  anonymous: "익명",
  purchased: "님이 구매",
  count: "개",
  searchPlaceholder: "상품명, 플랫폼 또는 키워드로 검색...",
  all: "All",
  allCategories: "All categories",
  allOfPlatform: "All {platform}",
  filterByCategory: "Filter by category",
  allStatus: "All status",
  filterInStock: "재고 있음",
  filterOutOfStock: "품절",
  filterByStock: "Filter by stock",
  totalCount: "총 {total}개 · {filtered}개 표시",
  prevPage: "‹ 이전",
  nextPage: "다음 ›",
  pageIndicator: "{page} / {pages} 페이지",
  noResults: "일치하는 상품이 없습니다",
  noResultsHint: "다른 키워드나 필터로 다시 찾아보세요",
  rejectRate: "반품률 {rate}%",
  buyNotice: "구매 안내",
  noticeLabel: "Notice",
  noticeTitle: "주문 전에 꼭 읽어 주세요",
  noticeContent1:
    "판매되는 상품은 모두 완성형 계정입니다. 수령 후에는 빠르게 로그인하여 비밀번호를 변경하고 본인 정보를 등록해 주세요. 로그인 기기나 IP를 자주 바꾸지 마세요.",
  noticeContent2:
    "로그인 정보는 주문 상세 페이지에 표시되며 수신 이메일로도 발송되니 안전하게 보관해 주세요. 문제가 생기면 주문번호와 함께 고객센터로 문의해 주세요.",
  support: "고객센터 Tg",
} satisfies typeof zh;
