/*
 * Sends a text message to a Lark chat in two POSTs: app_id and app_secret are traded for a tenant
 * access token, which then authorises the message call. outcome_of turns each reply into a
 * SendResult, and transport errors come back as a failed result rather than an exception.
 */
#include "outside/lark/lark_bot.hpp"

#include "outside/json_post.hpp"

namespace morvik::outside::lark {

namespace {

// The platform's answer: code 0 is success, anything else carries "msg".
SendResult outcome_of(const JsonReply& reply) {
  SendResult result;
  // The HTTP status alone decides nothing: a body without an integer code, a non-JSON body
  // included, fails with the status in detail and code left 0.
  if (!reply.body.is_object() || !reply.body.contains("code") || !reply.body["code"].is_number_integer()) {
    result.detail = "HTTP " + std::to_string(reply.status) + ": not a Lark reply";
    return result;
  }
  result.code = reply.body["code"];
  result.ok = result.code == 0;
  // A non-zero code fails with the platform's msg, or with "refused" when msg is absent or not a
  // string.
  if (!result.ok)
    result.detail = reply.body.contains("msg") && reply.body["msg"].is_string()
                        ? reply.body["msg"].get<std::string>()
                        : "refused";
  return result;
}

}  // namespace

SendResult send_text(const LarkBot& bot, std::string_view chat_id, std::string_view text,
                     std::chrono::milliseconds timeout) {
  try {
    // A token is fetched on every send, and a failed token reply is returned as it is, code
    // included.
    auto token_reply = post_json(bot.api_base + "/open-apis/auth/v3/tenant_access_token/internal",
                                 {{"app_id", bot.app_id}, {"app_secret", bot.app_secret}}, {}, timeout);
    SendResult token = outcome_of(token_reply);
    if (!token.ok) return token;
    auto access = token_reply.body.value("tenant_access_token", std::string());
    if (access.empty()) return {false, "no tenant_access_token in the reply", 0};
    // The content field is itself a JSON string, so the text is wrapped in an object and dumped
    // before it is sent.
    nlohmann::json content = {{"text", text}};
    auto reply = post_json(bot.api_base + "/open-apis/im/v1/messages?receive_id_type=chat_id",
                           {{"receive_id", chat_id}, {"msg_type", "text"}, {"content", content.dump()}},
                           {"Authorization: Bearer " + access}, timeout);
    return outcome_of(reply);
  } catch (const PostError& e) {
    return {false, e.what(), 0};
  }
}

}  // namespace morvik::outside::lark
