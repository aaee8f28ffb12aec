// The console's own `admin` table; it loads with the console, never with the storefront.
import buyaccs from "./buyaccs-zh";
import accsmarket from "./accsmarket-zh";
import categories from "./categories-zh";
import orders from "./orders-zh";
import pet from "./pet-zh";
import products from "./products-zh";
import prompts from "./prompts-zh";
import settings from "./settings-zh";
import support from "./support-zh";
import usage from "./usage-zh";
import variants from "./variants-zh";

export default {
  menu: "管理菜单",
  products: "商品管理",
  salesMenu: "销售大盘",
  settings: "全局设置",
  agentUsageMenu: "用量信息",
  aiPromptsMenu: "提示词",
  aiSkillsMenu: "技能",
  petSystemMenu: "桌宠系统",
  supportMenu: "客服系统",
  supportSessionsMenu: "客服会话",
  supportFaqMenu: "客服 FAQ",
  supportIntegrationMenu: "第三方接入",
  aftersalesGroupMenu: "售后",
  aftersalesMenu: "订单管理",
  supplierMgmt: "供应商管理",
  categoryMgmt: "分类管理",
  reconcileMenu: "直连对账",

  brand: "云栈铺",
  consoleTitle: "云栈铺 · 后台",
  logout: "登出",
  panelMigrating: "面板迁移中…",
  sessionExpired: "登录已过期,请重新登录",

  adminAccountLabel: "管理员",
  adminLogout: "退出登录",
  adminLogoutConfirmTitle: "确认退出登录?",
  adminLogoutConfirmDesc: "退出后需要重新登录才能进入后台。",
  adminLogoutCancel: "取消",

  login: {
    modePassword: "账号密码",
    modeCode: "邮箱验证码",
    account: "账号",
    password: "密码",
    email: "管理员邮箱",
    code: "验证码",
    sendCode: "获取验证码",
    resendIn: "{seconds}s",
    submit: "登录",
    submitting: "登录中…",
    failed: "登录失败",
    sendFailed: "发送失败",
    codeSent: "验证码已发送(如未收到请检查垃圾箱)",
    or: "或",
    lark: "用飞书登录",
    larkWaiting: "等待飞书授权中…请在打开的页面完成确认",
    larkCancel: "取消",
    larkTimeout: "飞书登录超时,请重试",
    backHome: "← 返回首页",
  },

  m: {
    grpCore: "核心运营",
    grpAi: "AI 与桌宠",
    grpSystem: "系统",
    back: "返回",
    brand: "后台",
    exit: "退出后台",
    mGmv: "今日成交额",
    mOrders: "今日订单",
    mPending: "转人工待接",
    mOnline: "在线",
    tabOverview: "概览",
    tabProducts: "商品",
    tabSupport: "客服",
    tabAccount: "我的",
    adminRole: "管理员",
    backToStore: "返回前台",
    signOut: "退出登录",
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
};
