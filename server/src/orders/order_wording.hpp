// What the customer reads from the order flow - refusals and the order mails -
// in the order's language.
#pragma once

#include <cstdint>
#include <string>

#include "shop/wording.hpp"

namespace morvik::orders::wording {

using shop::Wording;

// Each Wording's four strings are the Chinese, English, Japanese and Korean texts in that order,
// and they are the same texts as the matching rows of order_texts.cpp.
inline constexpr Wording unknown_product{
    "商品不存在或已下架", "This product does not exist or is no longer on sale",
    "商品が存在しないか、販売を終了しました", "상품이 없거나 판매가 종료되었습니다"};
inline constexpr Wording choose_variant{"请先选择款式", "Please choose a variant first",
                                        "先にバリエーションを選択してください", "먼저 옵션을 선택해 주세요"};
inline constexpr Wording invalid_email{"请输入有效的邮箱", "Please enter a valid email",
                                       "有効なメールアドレスを入力してください",
                                       "유효한 이메일을 입력해 주세요"};
inline constexpr Wording invalid_quantity{"请输入有效的数量", "Please enter a valid quantity",
                                          "有効な数量を入力してください", "유효한 수량을 입력해 주세요"};
// {min} {step}
inline constexpr Wording min_order{"数量需满足起订要求(最少 {min} 个,每 {step} 个递增)",
                                   "Quantity must meet the order rules (at least {min}, in steps of {step})",
                                   "数量は注文条件を満たす必要があります(最低 {min} 個、{step} 個単位)",
                                   "수량은 주문 조건을 충족해야 합니다(최소 {min}개, {step}개 단위)"};
inline constexpr Wording out_of_stock{"库存不足", "Not enough stock", "在庫が不足しています",
                                      "재고가 부족합니다"};
// {max}
inline constexpr Wording over_order_limit{"单笔订单最多购买 {max} 个", "At most {max} per order",
                                          "1回の注文は最大 {max} 個までです",
                                          "한 번에 최대 {max}개까지 주문할 수 있습니다"};
// The two adjacent literals in the Japanese entry are joined into one string at compile time; the
// split only wraps the source line.
inline constexpr Wording supplier_unavailable{
    "该款式当前暂时缺货,请稍后再试或选择其他款式。",
    "This variant is temporarily out of stock. Please try again later or choose another one.",
    "このバリエーションは一時的に在庫切れです。しばらくしてから再度お試しいただくか、別のものをお選"
    "びください。",
    "이 옵션은 일시적으로 품절입니다. 잠시 후 다시 시도하거나 다른 옵션을 선택해 주세요."};
inline constexpr Wording unsupported_payment{"不支持该支付方式", "This payment method is not supported",
                                             "この支払い方法には対応していません",
                                             "지원하지 않는 결제 수단입니다"};
inline constexpr Wording unsupported_currency{"不支持该币种", "This currency is not supported",
                                              "この通貨には対応していません", "지원하지 않는 통화입니다"};
// {total} {min}
inline constexpr Wording below_crypto_minimum{
    "订单金额 ${total} 未达该币种最低支付额 ${min}",
    "Order ${total} is below this currency's minimum of ${min}",
    "注文金額 ${total} はこの通貨の最低額 ${min} に達していません",
    "주문 금액 ${total}이(가) 이 통화의 최소 금액 ${min}에 미달합니다"};
inline constexpr Wording payment_unavailable{
    "该支付方式暂不可用,请稍后再试", "This payment method is not available right now",
    "この支払い方法は現在ご利用いただけません", "이 결제 수단은 현재 사용할 수 없습니다"};
inline constexpr Wording insufficient_balance{"余额不足，请先充值", "Insufficient balance, please recharge",
                                              "残高が不足しています。チャージしてください",
                                              "잔액이 부족합니다. 충전해 주세요"};
inline constexpr Wording balance_not_accepted{
    "该商品不支持余额支付", "This product cannot be paid from the balance", "この商品は残高で支払えません",
    "이 상품은 잔액으로 결제할 수 없습니다"};

// The order mails. {order} the order number, {item} "title × quantity",
// {credentials} the delivered lines, {outcome} the refund sentence.
inline constexpr Wording delivered_subject{"【云栈铺】订单 {order} 已发货",
                                           "Your order {order} has been delivered",
                                           "ご注文 {order} を発送しました", "주문 {order} 발송 완료"};
// Each language puts {order}, {item} and {credentials} at its own position in the sentence. The
// Japanese and Korean bodies begin without the greeting line that the Chinese and English ones
// have.
inline constexpr Wording delivered_text{
    "您好，\n\n您的订单 {order}（{item}）已发货，卡密如下：\n\n{credentials}"
    "\n\n也可以在订单查询页输入订单号随时查看。感谢您的购买！\n\n云栈铺",
    "Hello,\n\nYour order {order} ({item}) has been delivered. Your credentials:\n\n{credentials}"
    "\n\nYou can look them up again any time with your order number on the order lookup page. "
    "Thank you for your purchase!\n\nZentro",
    "ご注文 {order}({item})を発送しました。アカウント情報は次のとおりです:\n\n{credentials}"
    "\n\n注文照会ページで注文番号を入力すると、いつでも再表示できます。ご購入ありがとうございま"
    "した。\n\nソラバコ",
    "주문 {order}({item})이 발송되었습니다. 계정 정보는 다음과 같습니다:\n\n{credentials}"
    "\n\n주문 조회 페이지에서 주문 번호로 언제든지 다시 확인할 수 있습니다. 구매해 주셔서 "
    "감사합니다.\n\n하늘창고"};
// Like delivered_subject, this subject takes only {order}; the item and outcome appear only in the
// body.
inline constexpr Wording failed_subject{
    "【云栈铺】订单 {order} 未能完成", "Your order {order} could not be completed",
    "ご注文 {order} を完了できませんでした", "주문 {order}을(를) 완료하지 못했습니다"};
// {outcome} receives a sentence that failed_mail has already translated into the same locale,
// either refunded_to_balance or refund_to_come.
inline constexpr Wording failed_text{
    "您好，\n\n很抱歉，您的订单 {order}（{item}）未能完成。{outcome}\n\n云栈铺",
    "Hello,\n\nSorry, your order {order} ({item}) could not be completed. {outcome}\n\nZentro",
    "申し訳ございません。ご注文 {order}({item})を完了できませんでした。{outcome}\n\nソラバコ",
    "죄송합니다. 주문 {order}({item})을(를) 완료하지 못했습니다. {outcome}\n\n하늘창고"};
// Each failed mail uses exactly one of this sentence and refund_to_come, chosen by failed_mail's
// refunded flag.
inline constexpr Wording refunded_to_balance{
    "款项已自动退回您的账户余额。", "The amount has been refunded to your account balance.",
    "代金はアカウント残高に返金されました。", "결제 금액은 계정 잔액으로 환불되었습니다."};
inline constexpr Wording refund_to_come{
    "我们将尽快为您处理退款，也可联系在线客服协助。",
    "We will refund you as soon as possible; live support can help too.",
    "できるだけ早く返金いたします。ライブサポートにもご相談いただけます。",
    "최대한 빨리 환불해 드리겠습니다. 실시간 상담으로도 도움을 받으실 수 있습니다."};

// A mail ready to send: the subject line and the plain-text body.
struct MailText {
  std::string subject;
  std::string text;
};

// The facts a mail needs: quantity is printed as a decimal integer after "×", and credentials is
// passed through as given.
struct MailFacts {
  std::string order_id;
  std::string title;
  std::int64_t quantity = 0;
  std::string credentials;  // lines
};

// The subject receives only the order number, while the body also receives the item and the
// credentials. With title "Pass" and quantity 3, the item reads "Pass × 3".
inline MailText delivered_mail(shop::Locale locale, const MailFacts& f) {
  const std::string item = f.title + " × " + std::to_string(f.quantity);
  return {delivered_subject.in(locale, {{"order", f.order_id}}),
          delivered_text.in(locale, {{"order", f.order_id}, {"item", item}, {"credentials", f.credentials}})};
}

// The order was paid but could not be delivered; `refunded` when the amount
// went back to the balance, else staff will refund it.
inline MailText failed_mail(shop::Locale locale, const MailFacts& f, bool refunded) {
  const std::string item = f.title + " × " + std::to_string(f.quantity);
  // The refund sentence is resolved to the order's language first, so it fills {outcome} as
  // finished text rather than as another Wording.
  const std::string outcome = (refunded ? refunded_to_balance : refund_to_come).in(locale);
  return {failed_subject.in(locale, {{"order", f.order_id}}),
          failed_text.in(locale, {{"order", f.order_id}, {"item", item}, {"outcome", outcome}})};
}

}  // namespace morvik::orders::wording
