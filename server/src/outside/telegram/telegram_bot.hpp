// Our client of the Telegram Bot API: sendMessage to a chat. The bot token is
// part of the request path on the real API; it is never logged or returned.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace morvik::outside::telegram {

struct TelegramBot {
  std::string api_base;  // "https://api.telegram.org", no trailing slash
  std::string token;     // secret
};

// How a send ended: `detail` is the API's description or the network's
// reason; `code` the API's error_code (0 when it gave none).
struct SendResult {
  bool ok = false;
  std::string detail;
  long code = 0;
};

SendResult send_message(const TelegramBot& bot, std::string_view chat_id, std::string_view text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace morvik::outside::telegram
