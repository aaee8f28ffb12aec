import type zh from "../zh/home";

export default {
  badge: "Fully automatic delivery · Instant",
  title: "Global accounts, ready to use",
  description:
    "Ready-made accounts for Telegram, Instagram, TikTok, Gmail and more. Delivered automatically after payment, with the credentials in your inbox moments later.",
  auditBadge: "Curated accounts · Auto-delivery",
  auditTitle: "Popular memberships, ready to use",
  auditDescription:
    "Curated video, cloud storage and music memberships. Delivered automatically after payment, with the credentials in your inbox moments later.",
  stepsTitle: "How it works",
  steps: ["Choose a product", "Enter your email", "Scan to pay", "Instant delivery"],
  recentOrders: "Recent purchases",
  anonymous: "Anonymous",
  purchased: "bought",
  count: "×",
  searchPlaceholder: "Search by product, platform or keyword...",
  all: "All",
  allCategories: "All categories",
  allOfPlatform: "All {platform}",
  filterByCategory: "Filter by category",
  allStatus: "All status",
  filterInStock: "In stock",
  filterOutOfStock: "Out of stock",
  filterByStock: "Filter by stock",
  totalCount: "{total} total · {filtered} shown",
  prevPage: "‹ Prev",
  nextPage: "Next ›",
  pageIndicator: "Page {page} / {pages}",
  noResults: "No matching products found",
  noResultsHint: "Try a different keyword or filter",
  rejectRate: "Return rate {rate}%",
  buyNotice: "Before you buy",
  noticeLabel: "Notice",
  noticeTitle: "Please read this before ordering",
  noticeContent1:
    "All accounts sold here are ready-made. Once you receive one, log in soon, change the password and complete your own details; avoid switching devices or IP addresses often.",
  noticeContent2:
    "Credentials are shown on the order details page and sent to your delivery email, so keep them safe. If anything goes wrong, contact support with your order number.",
  support: "Support on Telegram",
} satisfies typeof zh;
