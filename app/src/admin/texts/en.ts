import buyaccs from "./buyaccs-en";
import accsmarket from "./accsmarket-en";
import categories from "./categories-en";
import orders from "./orders-en";
import pet from "./pet-en";
import products from "./products-en";
import prompts from "./prompts-en";
import type zh from "./zh";

import settings from "./settings-en";
import support from "./support-en";
import usage from "./usage-en";
import variants from "./variants-en";

export default {
  menu: "Admin Menu",
  products: "Products",
  salesMenu: "Sales",
  settings: "Settings",
  agentUsageMenu: "Usage Info",
  aiPromptsMenu: "Prompts",
  aiSkillsMenu: "Skills",
  petSystemMenu: "Desktop Pet",
  supportMenu: "Customer Service",
  supportSessionsMenu: "Support Chats",
  supportFaqMenu: "Support FAQ",
  supportIntegrationMenu: "Integrations",
  aftersalesGroupMenu: "After-sales",
  aftersalesMenu: "Orders",
  supplierMgmt: "Supplier Management",
  categoryMgmt: "Category Management",
  reconcileMenu: "Direct Reconcile",

  brand: "Zentro",
  consoleTitle: "Zentro · Admin",
  logout: "Sign out",
  panelMigrating: "Panel coming soon…",
  sessionExpired: "Your session has expired. Please sign in again.",

  adminAccountLabel: "Administrator",
  adminLogout: "Sign out",
  adminLogoutConfirmTitle: "Sign out?",
  adminLogoutConfirmDesc: "You will need to sign in again to enter the console.",
  adminLogoutCancel: "Cancel",

  login: {
    modePassword: "Password",
    modeCode: "Email code",
    account: "Account",
    password: "Password",
    email: "Admin email",
    code: "Code",
    sendCode: "Get code",
    resendIn: "{seconds}s",
    submit: "Sign in",
    submitting: "Signing in…",
    failed: "Sign-in failed",
    sendFailed: "Sending failed",
    codeSent: "Code sent (check your spam folder if it does not arrive)",
    or: "or",
    lark: "Sign in with Lark",
    larkWaiting: "Waiting for Lark authorization… Please confirm on the page that opened",
    larkCancel: "Cancel",
    larkTimeout: "Lark sign-in timed out, please try again",
    backHome: "← Back to home",
  },

  m: {
    grpCore: "Core",
    grpAi: "AI & Pet",
    grpSystem: "System",
    back: "Back",
    brand: "Admin",
    exit: "Exit admin",
    mGmv: "Today's GMV",
    mOrders: "Today's orders",
    mPending: "Awaiting agent",
    mOnline: "Online",
    tabOverview: "Overview",
    tabProducts: "Products",
    tabSupport: "Support",
    tabAccount: "Me",
    adminRole: "Administrator",
    backToStore: "Back to store",
    signOut: "Sign out",
  },
  ...categories,
  ...accsmarket,
  ...orders,
  ...pet,
  ...products,
  ...prompts,
  ...settings,
  ...usage,
  ...support,
  ...variants,
  ...buyaccs,
} satisfies typeof zh;
