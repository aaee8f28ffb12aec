// Our client of the Lark (Feishu) bot API: a tenant access token for the app
// (auth/v3/tenant_access_token/internal), then a text message to a group
// (im/v1/messages). The app secret and tokens are never logged or returned.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "outside/telegram/telegram_bot.hpp"

namespace morvik::outside::lark {

struct LarkBot {
  std::string api_base;  // "https://open.feishu.cn"
  std::string app_id;
  std::string app_secret;  // secret
};

using telegram::SendResult;

SendResult send_text(const LarkBot& bot, std::string_view chat_id, std::string_view text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace morvik::outside::lark
