/*
 * Decides whether a call may go ahead at its access level and builds the Caller handed to its
 * handler. Public calls pass with an empty Caller. Staff calls are resolved from the authorization
 * header's bearer token through the StaffVerifier. Customer calls are resolved from the input's
 * sessionToken through the session look-up function. Every refusal is an unauthorized
 * shop::Refusal whose message is chosen by the input's locale.
 */
#include "access/gate.hpp"

#include "shop/refusal.hpp"
#include "shop/wording.hpp"

namespace morvik::access {

namespace {

constexpr shop::Wording kNotSignedIn{"请先登录", "Please log in first", "先にログインしてください",
                                     "먼저 로그인해 주세요"};
constexpr shop::Wording kSessionEnded{"登录已失效，请重新登录", "Your login has expired, please log in again",
                                      "ログインの有効期限が切れました。もう一度ログインしてください",
                                      "로그인이 만료되었습니다. 다시 로그인해 주세요"};
constexpr shop::Wording kStaffSessionEnded{"登录已过期，请重新登录",
                                           "Your login has expired, please log in again"};

// "Bearer <token>": the token, or empty for any other header.
std::string_view bearer_token(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer ";
  // A header no longer than the scheme cannot carry a token, so a bare "Bearer " yields empty.
  if (authorization.size() <= scheme.size()) return {};
  // OR with 0x20 lower-cases ASCII letters, so "Bearer", "BEARER" and "bearer" all match, and the
  // space maps to itself.
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if ((authorization[i] | 0x20) != scheme[i]) return {};
  // Extra spaces after the scheme are stripped, so "Bearer   abc" yields "abc". A header of only
  // the scheme and spaces yields empty.
  std::string_view token = authorization.substr(scheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  return token;
}

}  // namespace

std::string_view access_name(Access access) {
  switch (access) {
    case Access::Customer:
      return "customer";
    case Access::Staff:
      return "staff";
    case Access::Public:
      break;
  }
  // Public, and any value outside the listed enumerators, falls through to "public".
  return "public";
}

Caller Gate::admit(Access access, const input::Input& input, std::string_view authorization) const {
  Caller caller;
  if (access == Access::Public) return caller;
  const nlohmann::json* locale = input.find("locale");
  const shop::Locale in =
      shop::locale_of(locale && locale->is_string() ? locale->get_ref<const std::string&>() : "");
  if (access == Access::Staff) {
    std::string_view token = bearer_token(authorization);
    // A header that holds no bearer token is a bad token, not a missing one.
    if (authorization.empty()) throw shop::Refusal(shop::Reason::unauthorized, kNotSignedIn.in(in));
    // An empty token from a malformed header skips verification and leaves staff empty, so it is
    // refused just below as an ended session.
    if (!token.empty()) caller.staff = staff_.verify(token);
    if (!caller.staff) throw shop::Refusal(shop::Reason::unauthorized, kStaffSessionEnded.in(in));
    return caller;
  }
  const nlohmann::json* token = input.find("sessionToken");
  // A missing, non-string or empty sessionToken counts as not signed in, and the look-up function
  // is not called for it.
  if (!token || !token->is_string() || token->get_ref<const std::string&>().empty())
    throw shop::Refusal(shop::Reason::unauthorized, kNotSignedIn.in(in));
  caller.customer = customers_(token->get<std::string>());
  if (!caller.customer) throw shop::Refusal(shop::Reason::unauthorized, kSessionEnded.in(in));
  return caller;
}

}  // namespace morvik::access
