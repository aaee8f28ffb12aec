/*
 * Posts sendMessage through post_json and folds network failures and API refusals into a
 * SendResult instead of throwing. ok is set only when the reply is a JSON object whose 'ok' is
 * true.
 */
#include "outside/telegram/telegram_bot.hpp"

#include "outside/json_post.hpp"

namespace morvik::outside::telegram {

SendResult send_message(const TelegramBot& bot, std::string_view chat_id, std::string_view text,
                        std::chrono::milliseconds timeout) {
  SendResult result;
  try {
    auto reply =
        post_json(bot.api_base + "/bot" + bot.token + "/sendMessage",
                  {{"chat_id", chat_id}, {"text", text}, {"disable_web_page_preview", true}}, {}, timeout);
    const auto& body = reply.body;
    if (!body.is_object()) {
      result.detail = "HTTP " + std::to_string(reply.status) + ": not a Bot API reply";
      return result;
    }
    result.ok = body.value("ok", false) == true;
    // On refusal the API's description is preferred, falling back to the HTTP status; code stays 0
    // unless error_code is an integer.
    if (!result.ok) {
      result.detail = body.contains("description") && body["description"].is_string()
                          ? body["description"].get<std::string>()
                          : "HTTP " + std::to_string(reply.status);
      if (body.contains("error_code") && body["error_code"].is_number_integer())
        result.code = body["error_code"];
    }
  } catch (const PostError& e) {
    // Network failures reported as PostError leave ok false, with the error's message as detail.
    result.detail = e.what();
  }
  return result;
}

}  // namespace morvik::outside::telegram
