/*
 * Holds ten built-in support FAQs as bilingual text constants and turns them into
 * store::SupportFaqRecord values. recommended_faqs copies every entry in table order and numbers
 * them for sorting. seed_demo_faqs inserts that list only when the store reports no FAQs, so a
 * restart or a list the shop has edited is left as it is.
 */
#include "support/demo_faqs.hpp"

namespace morvik::support {

namespace {

// One table row. Every text is a string literal, so a DemoFaq owns nothing and the table lasts for
// the whole program.
struct DemoFaq {
  // A Chinese category label shared by related rows: the delivery and after-sales labels each
  // appear on two rows and the account label on three.
  const char* category;
  // Each row holds the Chinese question and answer first and the English pair after them; the two
  // pairs carry the same content.
  const char* question_zh;
  const char* answer_zh;
  const char* question_en;
  const char* answer_en;
  // One space-separated string mixing Chinese and English search terms, colloquial variants
  // included; it is copied into the record unchanged.
  const char* keywords;
};

// The first six are offered as buttons when a conversation starts.
const DemoFaq kDemoFaqs[] = {
    {"发货", "下单后多久发货?",
     "付款成功后系统会自动发货:卡密会立即显示在订单详情页,同时发送到你下单时填写的邮箱,通常 1~5 分钟内到账。"
     "少数需要向供应商采购的商品会显示「处理中」,一般 30 分钟内完成。",
     "How soon is my order delivered?",
     "Delivery is automatic: as soon as the payment is confirmed, the credentials appear on the order page "
     "and "
     "are sent to the email you entered, usually within 1–5 minutes. A few items bought from a supplier show "
     "\"Processing\" first and are normally delivered within 30 minutes.",
     "发货 到账 多久 自动发货 几分钟 delivery deliver delivered long time soon minutes"},
    {"支付", "支持哪些付款方式?",
     "目前支持:微信支付(扫码付款)、加密货币(USDT 等,通过 NOWPayments 支付)以及账户余额支付。"
     "登录后可以先给余额充值,下单时直接用余额付款,无需每次扫码。",
     "Which payment methods do you accept?",
     "You can pay with WeChat Pay (scan the QR code), crypto currency (USDT and others, through NOWPayments) "
     "or "
     "your account balance. After logging in you can top up your balance and pay orders with it directly.",
     "支付 付款 付钱 微信 支付宝 USDT 加密货币 虚拟币 余额 payment pay method methods wechat crypto usdt "
     "bitcoin balance alipay card"},
    {"发货", "付款后没有收到卡密怎么办?",
     "请先刷新订单详情页,并检查邮箱的垃圾邮件箱;也可以在「订单查询」中用下单邮箱或订单号查询。"
     "如果付款已超过 10 分钟仍未显示卡密,请点击「转人工客服」并提供订单号,我们会尽快为你处理。",
     "I paid but didn't get my credentials. What should I do?",
     "Refresh the order page and check your spam folder first; you can also look the order up under \"Order "
     "Lookup\" by email or order number. If nothing shows 10 minutes after paying, tap \"Talk to a human\" "
     "and "
     "give us the order number.",
     "没收到 未收到 收不到 卡密 邮件 垃圾邮件 付款后 didn't receive not received missing email spam paid "
     "credentials"},
    {"售后", "账号有质保吗?",
     "所有账号都提供首登质保:收货后 24 "
     "小时内首次登录无法使用(密码错误、账号被封等),可凭订单号申请补发或退款。"
     "请在登录前阅读商品说明,按推荐方式登录;因改密、滥用等导致的问题不在质保范围内。",
     "Is there a warranty on the accounts?",
     "Every account comes with a first-login warranty: if it cannot be used at the first login within 24 "
     "hours "
     "of delivery (wrong password, banned and so on), we replace it or refund it — just give us the order "
     "number. "
     "Please read the product notes and log in the recommended way; problems caused by changing details or "
     "misuse are not covered.",
     "质保 保修 售后 退款 补发 换号 封号 warranty guarantee replace replacement refund banned after-sales"},
    {"账号", "登录账号时提示密码错误怎么办?",
     "卡密格式一般为「账号----密码」(部分商品还附带辅助邮箱或 2FA 密钥)。请复制时不要带空格,并确认大小写;"
     "建议使用商品说明中推荐的登录方式和网络环境。仍然无法登录的,在质保期内转人工客服处理。",
     "The account says my password is wrong. What can I do?",
     "Credentials usually read \"login----password\" (some items add a recovery email or a 2FA key). Copy "
     "them "
     "without spaces and check upper and lower case; log in the way the product notes recommend. If it still "
     "fails within the warranty period, talk to a human agent.",
     "登录 登陆 密码错误 密码不对 登不上 无法登录 2FA 验证 login log sign wrong password incorrect can't "
     "cannot 2fa"},
    {"账号", "登录时要求验证手机号或邮箱怎么办?",
     "部分平台在新设备登录时会要求验证。卡密中如附带辅助邮箱或 2FA 密钥,请按商品说明完成验证;"
     "没有附带验证信息的商品,首登遇到验证属于质保范围,请转人工客服补发。",
     "The login asks me to verify a phone number or email.",
     "Some platforms ask for verification on a new device. If your credentials include a recovery email or a "
     "2FA key, follow the product notes to pass it; for items without such details, a verification at the "
     "first "
     "login is covered by the warranty — ask a human agent for a replacement.",
     "验证 手机号 短信 辅助邮箱 风控 verify verification phone sms checkpoint recovery"},
    {"订单", "如何查询我的订单?",
     "打开「订单查询」,输入下单邮箱或订单号即可查看最近的订单和卡密;登录后可以在「我的订单」中查看全部订单。",
     "How do I find my order?",
     "Open \"Order Lookup\" and enter the email you ordered with or the order number to see your latest "
     "orders "
     "and credentials; after logging in, \"My Orders\" lists all of them.",
     "查询 订单号 订单查询 找订单 find lookup look order number history"},
    {"余额", "余额如何充值?",
     "登录后进入「我的账户」→「充值」,选择金额和支付方式(微信支付或加密货币),付款成功后余额自动到账。",
     "How do I top up my balance?",
     "Log in, open \"My Account\" → \"Top up\", choose the amount and a payment method (WeChat Pay or "
     "crypto); "
     "the balance is credited as soon as the payment arrives.",
     "充值 余额 钱包 top up topup recharge balance wallet add funds"},
    {"账号", "无法登录云栈铺账户怎么办?",
     "云栈铺账户使用邮箱验证码登录:输入下单邮箱,获取验证码即可,"
     "首次购买后会自动注册。设置过密码的也可以用密码登录;"
     "忘记密码时用验证码登录后重新设置即可。收不到验证码请检查垃圾邮件箱。",
     "I can't log in to my 云栈铺 account.",
     "云栈铺 accounts log in with an email code: enter the email you ordered with and request a code — your "
     "account is created automatically with your first purchase. If you set a password you can use it too; "
     "if "
     "you forgot it, log in with a code and set a new one. Check your spam folder if the code does not "
     "arrive.",
     "账户 登录 验证码 忘记密码 注册 account log login sign code forgot password register"},
    {"售后", "可以退款吗?",
     "未发货的订单可以全额退款;已发货的账号在质保范围内无法使用时,可以选择补发或退款。"
     "退款原路退回,余额支付的订单退回账户余额。请转人工客服并提供订单号。",
     "Can I get a refund?",
     "Orders that were not delivered are refunded in full; delivered accounts that fail within the warranty "
     "can "
     "be replaced or refunded. Refunds go back the way you paid (balance payments to your balance). Talk to "
     "a "
     "human agent with your order number.",
     "退款 退钱 退货 取消订单 refund money back cancel"},
};

}  // namespace

// Builds a fresh list on every call and in table order, so the console import and the seeder get
// identical records.
std::vector<store::SupportFaqRecord> recommended_faqs() {
  std::vector<store::SupportFaqRecord> list;
  std::int64_t order = 0;
  // The range-for walks every row of the array, so a row added to the table is picked up with no
  // count to update.
  for (const DemoFaq& demo : kDemoFaqs) {
    store::SupportFaqRecord faq;
    // Each const char* is copied into the record's own strings, so the returned records own their
    // text.
    faq.category = demo.category;
    faq.question_zh = demo.question_zh;
    faq.answer_zh = demo.answer_zh;
    faq.question_en = demo.question_en;
    faq.answer_en = demo.answer_en;
    faq.keywords = demo.keywords;
    // Adds 10 and then assigns the running total, so the rows get 10, 20, … 100, leaving nine free
    // positions between neighbours for FAQs sorted in later.
    faq.sort_order = order += 10;
    // Moved rather than copied, since the local record is not used again.
    list.push_back(std::move(faq));
  }
  return list;
}

void seed_demo_faqs(store::SupportStore& store) {
  // Any existing FAQ, even a single one, skips the whole seed, so a restart adds nothing twice and
  // a shop's own list is left untouched.
  if (store.has_faqs()) return;
  // Records are inserted one at a time in table order, each carrying the sort_order set above.
  for (const auto& faq : recommended_faqs()) store.add_faq(faq);
}

}  // namespace morvik::support
