/*
 * Turns a shop refusal or an input-reading failure into the reply the caller gets: an RpcError
 * over RPC, or a JSON response from a plain HTTP endpoint. A refusal's Reason picks one row of
 * mapping, which holds the RPC code, the HTTP status and the short code string together, and the
 * refusal's own message passes through unchanged. An input failure is always a bad request. Its
 * message is rebuilt by worded in the locale the request names, from the Fault's member, rule and
 * limits, or left as the reader's message when no known locale is named.
 */
#include "transport/refusals.hpp"

#include <array>
#include <optional>

#include "shop/wording.hpp"

namespace morvik::transport {

namespace {

using input::Rule;
using rpc::ErrorCode;
using shop::Locale;
using shop::Reason;
using shop::Wording;

// The members a buyer types, by the name a form shows them under.
struct Field {
  // The input member's name exactly as the request spells it, compared against the Fault's member.
  std::string_view member;
  Wording name;
};
// Both "num" and "quantity" share one wording, so either spelling reads the same to the buyer; a
// member missing here is worded as kUnreadable.
constexpr std::array kFields{
    Field{"email", {"邮箱", "Email", "メールアドレス", "이메일"}},
    Field{"code", {"验证码", "Code", "認証コード", "인증 코드"}},
    Field{"password", {"密码", "Password", "パスワード", "비밀번호"}},
    Field{"newPassword", {"新密码", "New password", "新しいパスワード", "새 비밀번호"}},
    Field{"currentPassword", {"当前密码", "Current password", "現在のパスワード", "현재 비밀번호"}},
    Field{"num", {"数量", "Quantity", "数量", "수량"}},
    Field{"quantity", {"数量", "Quantity", "数量", "수량"}},
    Field{"amountUsd", {"金额", "Amount", "金額", "금액"}},
    Field{"orderId", {"订单号", "Order number", "注文番号", "주문 번호"}},
    Field{"content", {"消息", "Message", "メッセージ", "메시지"}},
};

// worded fills the {field}, {min} and {max} placeholders from the Fault; each Wording holds one
// text per supported locale.
constexpr Wording kRequired{"请填写{field}", "{field} is required", "{field}を入力してください",
                            "{field}을(를) 입력해 주세요"};
constexpr Wording kTooLong{"{field}不能超过 {max} 个字符", "{field} must be at most {max} characters",
                           "{field}は{max}文字以内で入力してください",
                           "{field}은(는) {max}자 이내로 입력해 주세요"};
constexpr Wording kOutOfRange{"{field}须在 {min} 到 {max} 之间", "{field} must be from {min} to {max}",
                              "{field}は{min}〜{max}の範囲で入力してください",
                              "{field}은(는) {min}~{max} 범위여야 합니다"};
// Used for a malformed value and for any member without a form name.
constexpr Wording kUnreadable{
    "请求内容有误，请刷新页面后重试", "The request could not be read; reload the page and try again",
    "リクエストを読み取れませんでした。ページを再読み込みしてもう一度お試しください",
    "요청을 읽을 수 없습니다. 페이지를 새로고침한 후 다시 시도해 주세요"};

// Only a string naming one of the four supported locales counts; a missing member, a number or a
// name such as "fr" gives nullopt, and the caller then keeps the reader's message.
std::optional<Locale> requested_locale(const input::Input& request) {
  const nlohmann::json* locale = request.find("locale");
  if (!locale || !locale->is_string()) return std::nullopt;
  const auto& name = locale->get_ref<const std::string&>();
  if (name != "zh" && name != "en" && name != "ja" && name != "ko") return std::nullopt;
  return shop::locale_of(name);
}

// For example, a request with "locale":"en" whose "email" member was too long gets kTooLong,
// filled with the English form name and the fault's max.
std::string worded(const input::InputError& error, const input::Input& request) {
  std::optional<Locale> locale = requested_locale(request);
  if (!locale) return error.what();
  const input::Fault& fault = error.fault();
  const Field* field = nullptr;
  // Member names are distinct, so at most one entry matches.
  for (const Field& candidate : kFields)
    if (candidate.member == fault.member) field = &candidate;
  if (!field) return kUnreadable.in(*locale);
  std::string name = field->name.in(*locale);
  switch (fault.rule) {
    case Rule::required:
      return kRequired.in(*locale, {{"field", name}});
    case Rule::too_long:
      return kTooLong.in(*locale, {{"field", name}, {"max", fault.max}});
    case Rule::out_of_range:
      return kOutOfRange.in(*locale, {{"field", name}, {"min", fault.min}, {"max", fault.max}});
    // A malformed value has no field-specific wording and falls through to the generic text.
    case Rule::malformed:
      break;
  }
  return kUnreadable.in(*locale);
}

// One row per Reason, so the RPC and HTTP answers to a refusal are chosen together.
struct Mapping {
  ErrorCode rpc;
  int http_status;
  std::string_view code;  // a plain endpoint's `code`; the purchase forms branch on it
};

// Any Reason not listed, failed included, ends at the final return as an internal error with
// status 500.
Mapping mapping(Reason reason) {
  switch (reason) {
    case Reason::invalid:
      return {ErrorCode::BadRequest, 400, "invalid"};
    case Reason::unauthorized:
      return {ErrorCode::Unauthorized, 401, "unauthorized"};
    case Reason::not_found:
      return {ErrorCode::NotFound, 404, "not_found"};
    case Reason::out_of_stock:
      return {ErrorCode::Conflict, 409, "out_of_stock"};
    // Over RPC a short balance is a refused precondition, while a plain endpoint answers 402.
    case Reason::insufficient_balance:
      return {ErrorCode::PreconditionFailed, 402, "insufficient_balance"};
    // Over RPC the purchase form reads a refused precondition; a plain
    // endpoint says the provider or supplier is away for now.
    case Reason::unavailable:
      return {ErrorCode::PreconditionFailed, 503, "unavailable"};
    case Reason::conflict:
      return {ErrorCode::Conflict, 409, "conflict"};
    case Reason::precondition_failed:
      return {ErrorCode::PreconditionFailed, 412, "precondition_failed"};
    case Reason::too_many_requests:
      return {ErrorCode::TooManyRequests, 429, "too_many_requests"};
    case Reason::failed:
      break;
  }
  return {ErrorCode::InternalServerError, 500, "failed"};
}

}  // namespace

// Only the code comes from the table; the message is the refusal's own.
rpc::RpcError rpc_error(const shop::Refusal& refusal) {
  return rpc::RpcError(mapping(refusal.reason()).rpc, refusal.what());
}

// Every input failure is a bad request over RPC, whatever its rule.
rpc::RpcError rpc_error(const input::InputError& error, const input::Input& request) {
  return rpc::RpcError(ErrorCode::BadRequest, worded(error, request));
}

http::HttpResponse http_error(const shop::Refusal& refusal) {
  Mapping m = mapping(refusal.reason());
  return http::HttpResponse::json(m.http_status, {{"code", m.code}, {"error", refusal.what()}});
}

// Always 400, with the worded message as the error.
http::HttpResponse http_error(const input::InputError& error, const input::Input& request) {
  return http::HttpResponse::error(400, worded(error, request));
}

}  // namespace morvik::transport
