/*
 * Looks up the buyer-facing refusal texts and builds the two order mails in one of four languages.
 * Every public function turns the locale string into a column index through column, so an unknown
 * or empty locale lands on the Chinese column. text takes a key's row, picks the column's pattern
 * and hands it to fill, which substitutes the {name} placeholders. The mail builders instead
 * concatenate the order facts directly into per-language literals.
 */
#include "orders/order_texts.hpp"

#include <array>

namespace morvik::orders {

namespace {

using Row = std::array<std::string_view, 4>;  // zh, en, ja, ko

// Each row holds the four translations in the order zh, en, ja, ko, matching the indexes column
// returns. The switch has no default, so a value outside the enumeration falls through to the
// empty row below.
Row row(Text key) {
  switch (key) {
    case Text::unknown_product:
      return {"商品不存在或已下架", "This product does not exist or is no longer on sale",
              "商品が存在しないか、販売を終了しました", "상품이 없거나 판매가 종료되었습니다"};
    case Text::choose_variant:
      return {"请先选择款式", "Please choose a variant first", "先にバリエーションを選択してください",
              "먼저 옵션을 선택해 주세요"};
    case Text::invalid_email:
      return {"请输入有效的邮箱", "Please enter a valid email", "有効なメールアドレスを入力してください",
              "유효한 이메일을 입력해 주세요"};
    case Text::invalid_quantity:
      return {"请输入有效的数量", "Please enter a valid quantity", "有効な数量を入力してください",
              "유효한 수량을 입력해 주세요"};
    case Text::min_order:
      // The pattern keeps {min} and {step} for the caller's arguments; fill leaves any placeholder
      // it receives no argument for exactly as written.
      return {"数量需满足起订要求(最少 {min} 个,每 {step} 个递增)",
              "Quantity must meet the order rules (at least {min}, in steps of {step})",
              "数量は注文条件を満たす必要があります(最低 {min} 個、{step} 個単位)",
              "수량은 주문 조건을 충족해야 합니다(최소 {min}개, {step}개 단위)"};
    case Text::out_of_stock:
      return {"库存不足", "Not enough stock", "在庫が不足しています", "재고가 부족합니다"};
    case Text::over_order_limit:
      return {"单笔订单最多购买 {max} 个", "At most {max} per order", "1回の注文は最大 {max} 個までです",
              "한 번에 최대 {max}개까지 주문할 수 있습니다"};
    case Text::supplier_unavailable:
      return {"该款式当前暂时缺货,请稍后再试或选择其他款式。",
              "This variant is temporarily out of stock. Please try again later or choose another one.",
              "このバリエーションは一時的に在庫切れです。しばらくしてから再度お試しいただくか、別のものをお選"
              "びください。",
              "이 옵션은 일시적으로 품절입니다. 잠시 후 다시 시도하거나 다른 옵션을 선택해 주세요."};
    case Text::unsupported_payment:
      return {"不支持该支付方式", "This payment method is not supported",
              "この支払い方法には対応していません", "지원하지 않는 결제 수단입니다"};
    case Text::unsupported_currency:
      return {"不支持该币种", "This currency is not supported", "この通貨には対応していません",
              "지원하지 않는 통화입니다"};
    // The dollar sign is literal text in front of each placeholder, so a total argument of "12.50"
    // reads "Order $12.50 is below ...".
    case Text::below_crypto_minimum:
      return {"订单金额 ${total} 未达该币种最低支付额 ${min}",
              "Order ${total} is below this currency's minimum of ${min}",
              "注文金額 ${total} はこの通貨の最低額 ${min} に達していません",
              "주문 금액 ${total}이(가) 이 통화의 최소 금액 ${min}에 미달합니다"};
    case Text::payment_unavailable:
      return {"该支付方式暂不可用,请稍后再试", "This payment method is not available right now",
              "この支払い方法は現在ご利用いただけません", "이 결제 수단은 현재 사용할 수 없습니다"};
    case Text::insufficient_balance:
      return {"余额不足，请先充值", "Insufficient balance, please recharge",
              "残高が不足しています。チャージしてください", "잔액이 부족합니다. 충전해 주세요"};
    case Text::login_required:
      return {"请先登录", "Please log in first", "先にログインしてください", "먼저 로그인해 주세요"};
    case Text::balance_not_accepted:
      return {"该商品不支持余额支付", "This product cannot be paid from the balance",
              "この商品は残高で支払えません", "이 상품은 잔액으로 결제할 수 없습니다"};
  }
  // Reached only for a key value outside the enumeration; text then yields an empty string.
  return {"", "", "", ""};
}

// The match is exact and case-sensitive, so "en-US" or "EN" both give 0, the zh column, as does
// "zh" itself.
std::size_t column(std::string_view locale) {
  if (locale == "en") return 1;
  if (locale == "ja") return 2;
  if (locale == "ko") return 3;
  return 0;
}

// Replaces every occurrence of each "{name}" with its value, one argument at a time in the order
// given. The search resumes just past the inserted value, so a value that contains its own mark is
// not scanned again and the loop ends. A later argument can still rewrite a mark that an earlier
// value brought in. Example: "At most {max} per order" with max "5" gives "At most 5 per order".
std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string>> args) {
  std::string out(pattern);
  for (const auto& [name, value] : args) {
    std::string mark = "{" + std::string(name) + "}";
    for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  }
  return out;
}

}  // namespace

// Normalizes through the same column lookup, so the returned name is always one that column maps
// back to the same index.
std::string_view known_locale(std::string_view locale) {
  static constexpr std::array<std::string_view, 4> names = {"zh", "en", "ja", "ko"};
  return names[column(locale)];
}

std::string text(Text key, std::string_view locale,
                 std::initializer_list<std::pair<std::string_view, std::string>> args) {
  return fill(row(key)[column(locale)], args);
}

// Builds the subject and body by concatenation rather than through fill, so the title and
// credentials go in verbatim and braces in them are never treated as placeholders. The cases are
// column's indexes: 1 is en, 2 is ja and 3 is ko; everything else, including 0, gets the zh text.
// With title "Pass" and num 2, the item reads "Pass × 2".
MailText delivered_mail(std::string_view locale, const MailFacts& f) {
  const std::string item = f.title + " × " + std::to_string(f.num);
  const std::string& id = f.order_id;
  const std::string& keys = f.credentials;
  switch (column(locale)) {
    case 1:
      return {"Your order " + id + " has been delivered",
              "Hello,\n\nYour order " + id + " (" + item + ") has been delivered. Your credentials:\n\n" +
                  keys +
                  "\n\nYou can look them up again any time with your order number on the order lookup page. "
                  "Thank you for your purchase!\n\nZentro"};
    case 2:
      return {"ご注文 " + id + " を発送しました",
              "ご注文 " + id + "(" + item + ")を発送しました。アカウント情報は次のとおりです:\n\n" + keys +
                  "\n\n注文照会ページで注文番号を入力すると、いつでも再表示できます。ご購入ありがとうございま"
                  "した。\n\nソラバコ"};
    case 3:
      return {"주문 " + id + " 발송 완료", "주문 " + id + "(" + item +
                                               ")이 발송되었습니다. 계정 정보는 다음과 같습니다:\n\n" + keys +
                                               "\n\n주문 조회 페이지에서 주문 번호로 언제든지 다시 확인할 수 "
                                               "있습니다. 구매해 주셔서 감사합니다.\n\n하늘창고"};
    default:
      return {"【云栈铺】订单 " + id + " 已发货",
              "您好，\n\n您的订单 " + id + "（" + item + "）已发货，卡密如下：\n\n" + keys +
                  "\n\n也可以在订单查询页输入订单号随时查看。感谢您的购买！\n\n云栈铺"};
  }
}

// Uses the same column dispatch as delivered_mail and includes no credentials. refunded chooses
// between the sentence saying the amount went back to the account balance and the one promising a
// refund from staff.
MailText failed_mail(std::string_view locale, const MailFacts& f, bool refunded) {
  const std::string item = f.title + " × " + std::to_string(f.num);
  const std::string& id = f.order_id;
  switch (column(locale)) {
    case 1:
      return {"Your order " + id + " could not be completed",
              "Hello,\n\nSorry, your order " + id + " (" + item + ") could not be completed. " +
                  (refunded ? "The amount has been refunded to your account balance."
                            : "We will refund you as soon as possible; live support can help too.") +
                  "\n\nZentro"};
    case 2:
      return {"ご注文 " + id + " を完了できませんでした",
              "申し訳ございません。ご注文 " + id + "(" + item + ")を完了できませんでした。" +
                  (refunded ? "代金はアカウント残高に返金されました。"
                            : "できるだけ早く返金いたします。ライブサポートにもご相談いただけます。") +
                  "\n\nソラバコ"};
    case 3:
      return {
          "주문 " + id + "을(를) 완료하지 못했습니다",
          "죄송합니다. 주문 " + id + "(" + item + ")을(를) 완료하지 못했습니다. " +
              (refunded ? "결제 금액은 계정 잔액으로 환불되었습니다."
                        : "최대한 빨리 환불해 드리겠습니다. 실시간 상담으로도 도움을 받으실 수 있습니다.") +
              "\n\n하늘창고"};
    default:
      return {
          "【云栈铺】订单 " + id + " 未能完成",
          "您好，\n\n很抱歉，您的订单 " + id + "（" + item + "）未能完成。" +
              (refunded ? "款项已自动退回您的账户余额。" : "我们将尽快为您处理退款，也可联系在线客服协助。") +
              "\n\n云栈铺"};
  }
}

}  // namespace morvik::orders
