import type zh from "../zh/category";

export default {
  indexTitle: "All Categories",
  indexSubtitle: "Browse accounts by platform. Tap a category to see what is on sale.",
  indexCount: "{count} categories",
  breadcrumb: "Breadcrumb",
  breadcrumbHome: "Home",
  badge: "Instant · Self-service",
  heading: "Buy {name} Accounts",
  intro:
    "Ready-made {name} accounts with live stock. Delivered automatically after payment, with the credentials sent to your email.",
  productsTitle: "All {name} Accounts",
  countLabel: "{count} on sale",
  emptyTitle: "Nothing on sale in this category yet",
  emptyHint: "Please check back later, or browse other categories.",
  viewAllProducts: "View all products",
  faqTitle: "FAQ",
  faq: [
    {
      q: "How soon do I get my account after paying?",
      a: "Delivery is automatic once the payment succeeds. The credentials usually appear on the order details page within seconds and are also sent to your delivery email.",
    },
    {
      q: "I haven't received my credentials. What should I do?",
      a: "Check your spam folder first, or look the order up under Order Lookup with your order email or order number. If it still isn't there, contact live support.",
    },
    {
      q: "What if I can't log in to the account?",
      a: "Log in from a stable network, then change the password and complete the profile soon after. If you still can't log in, contact support with your order number.",
    },
    {
      q: "Which payment methods are accepted?",
      a: "Account balance, WeChat Pay and crypto currencies such as USDT. Logged-in customers can also top up their balance in advance.",
    },
  ],
} satisfies typeof zh;
