// Built into the main module: what a first render needs before (or without) a locale chunk,
// plus `detail` and `pay`, which screens read from here alone (ja and ko see the English).
// Where a namespace also exists in the locale chunks, the texts here must match them.

const zh = {
  nav: {
    appTabs: {
      home: "首页",
      categories: "分类",
      orders: "订单",
      recharge: "充值",
      support: "客服",
      account: "我的",
    },
  },
  home: {
    searchPlaceholder: "搜索商品名称、平台或关键词...",
    noResults: "没有找到匹配的商品",
  },
  product: {
    buy: "购买",
    soldOut: "已售罄",
    stock: "库存",
  },
  detail: {
    notFound: "商品不存在或已下架",
    autoDeliveryBadge: "全自动发货 · 即时到账",
    payTypeAutoDelivery: "自动发货",
    priceFrom: "{price} 起",
  },
  pay: {
    saveQr: "保存二维码到相册",
    saveQrDone: "已保存到相册",
    saveQrFail: "保存失败,请截图保存二维码",
    saveQrManual: "请截图或长按保存二维码,再到微信扫一扫识别",
    pressToSave: "也可长按二维码直接保存",
    openWechat: "打开微信",
    openWechatFail: "未能打开微信,请手动打开微信使用扫一扫",
    scanFromAlbum: "打开微信后:点右上角「+」→「扫一扫」→ 右上角相册,选择刚保存的付款码",
    // The texts below are fixed Chinese in every locale.
    noSavePlugin: "(未检测到保存插件)",
    qrNotDrawnLocally: "(付款码未本地生成)",
    wechatQrAlt: "微信付款二维码",
    loading: "加载中...",
    generatingQr: "生成付款码中...",
    countdown: "⏱ 剩余 {time}",
    address: "收款地址",
    copy: "复制",
    addressCopied: "地址已复制",
    memo: "MEMO / TAG(必填,否则丢币)",
    copied: "已复制",
    qrAlt: "付款码",
  },
  account: {
    title: "我的账户",
    login: "登录",
    logout: "退出登录",
  },
  orders: {
    search: "订单查询",
    detail: "订单详情",
    notFound: "订单不存在",
  },
  recharge: {
    title: "余额充值",
    submit: "立即充值",
  },
  download: {
    title: "下载云栈铺客户端",
    action: "下载",
    comingSoon: "即将上线",
  },
  common: {
    soldOut: "已售罄",
    buy: "购买",
    stock: "库存",
    back: "返回",
    shopUnreachable: "无法连接到商店",
    shopUnreachableHint: "请检查网络连接后重试。",
    retry: "重试",
    networkError: "网络错误，无法连接到商店，请稍后重试",
  },
};

const en = {
  nav: {
    appTabs: {
      home: "Home",
      categories: "Categories",
      orders: "Orders",
      recharge: "Recharge",
      support: "Support",
      account: "Account",
    },
  },
  home: {
    searchPlaceholder: "Search by product, platform or keyword...",
    noResults: "No matching products found",
  },
  product: {
    buy: "Buy",
    soldOut: "Sold Out",
    stock: "Stock",
  },
  detail: {
    notFound: "Product not found or delisted",
    autoDeliveryBadge: "Auto-delivery · Instant",
    payTypeAutoDelivery: "Auto-Delivery",
    priceFrom: "from {price}",
  },
  pay: {
    saveQr: "Save QR code to Photos",
    saveQrDone: "Saved to Photos",
    saveQrFail: "Save failed — please screenshot the QR code",
    saveQrManual: "Screenshot or long-press to save the QR code, then scan it from your album in WeChat",
    pressToSave: "You can also long-press the QR code to save",
    openWechat: "Open WeChat",
    openWechatFail: "Could not open WeChat — please open it manually and use Scan",
    scanFromAlbum:
      'In WeChat: tap "+" (top right) → "Scan" → album icon (top right), then pick the saved code',
    noSavePlugin: "(未检测到保存插件)",
    qrNotDrawnLocally: "(付款码未本地生成)",
    wechatQrAlt: "微信付款二维码",
    loading: "加载中...",
    generatingQr: "生成付款码中...",
    countdown: "⏱ 剩余 {time}",
    address: "收款地址",
    copy: "复制",
    addressCopied: "地址已复制",
    memo: "MEMO / TAG(必填,否则丢币)",
    copied: "已复制",
    qrAlt: "付款码",
  },
  account: {
    title: "My Account",
    login: "Log in",
    logout: "Log out",
  },
  orders: {
    search: "Order Lookup",
    detail: "Order Details",
    notFound: "Order not found",
  },
  recharge: {
    title: "Recharge balance",
    submit: "Recharge now",
  },
  download: {
    title: "Download the Zentro app",
    action: "Download",
    comingSoon: "Coming soon",
  },
  common: {
    soldOut: "Sold Out",
    buy: "Buy",
    stock: "Stock",
    back: "Back",
    shopUnreachable: "Cannot reach the shop",
    shopUnreachableHint: "Check your internet connection and try again.",
    retry: "Retry",
    networkError: "Network error: cannot reach the shop, please try again",
  },
} satisfies typeof zh;

export const BaseTexts = { zh, en };
