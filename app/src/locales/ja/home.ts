import type zh from "../zh/home";

export default {
  badge: "全自動発送 · 即時お届け",
  title: "世界のアカウントを、買ってすぐ使える",
  description:
    "Telegram・Instagram・TikTok・Gmail など、世界中のプラットフォームのアカウントを取り揃えています。お支払い後に自動で発送し、ログイン情報をすぐにメールでお届けします。",
  auditBadge: "厳選アカウント · 自動発送",
  auditTitle: "人気の会員アカウントを、買ってすぐ使える",
  auditDescription:
    "動画・クラウドストレージ・音楽などの人気会員アカウントを厳選。お支払い後に自動で発送し、ログイン情報をすぐにメールでお届けします。",
  stepsTitle: "ご購入の流れ",
  steps: ["商品を選ぶ", "受取メールを入力", "QRコードで支払う", "自動でお届け"],
  recentOrders: "最近の購入",
  anonymous: "匿名",
  purchased: "さんが購入",
  count: "点",
  searchPlaceholder: "商品名・プラットフォーム・キーワードで検索...",
  all: "All",
  allCategories: "All categories",
  allOfPlatform: "All {platform}",
  filterByCategory: "Filter by category",
  allStatus: "All status",
  filterInStock: "在庫あり",
  filterOutOfStock: "在庫切れ",
  filterByStock: "Filter by stock",
  totalCount: "全 {total} 件 · {filtered} 件を表示",
  prevPage: "‹ 前へ",
  nextPage: "次へ ›",
  pageIndicator: "{page} / {pages} ページ",
  noResults: "条件に合う商品が見つかりません",
  noResultsHint: "キーワードや絞り込み条件を変えてお試しください",
  rejectRate: "返品率 {rate}%",
  buyNotice: "ご購入前の注意事項",
  noticeLabel: "Notice",
  noticeTitle: "ご注文前に必ずお読みください",
  noticeContent1:
    "当店の商品はすべて作成済みのアカウントです。受け取り後は早めにログインしてパスワードを変更し、ご自身の情報を登録してください。ログイン端末や IP アドレスを頻繁に変えるのはお控えください。",
  noticeContent2:
    "ログイン情報は注文詳細ページに表示され、受取メールにも送信されますので、大切に保管してください。問題が起きた場合は、注文番号を添えてサポートまでご連絡ください。",
  support: "サポート Tg",
} satisfies typeof zh;
