// The staff chat channels (a Telegram bot and a Lark bot): their settings,
// and the messages pushed to staff groups. Hand-over requests go to the
// support chat; alarms to the system chat (else the support chat); order
// cards to the order chat (else the system chat, else the support chat).
//
// Pushes are queued and sent by one background thread, so no buyer's or
// staff member's request waits on a chat platform. Secrets live in the
// secret store and leave only as their last four characters.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outside/telegram/telegram_bot.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::support {

enum class Route { support, system, order };

struct TelegramSettings {
  std::string bot_token, webhook_secret;  // secrets: empty keeps the stored one
  std::string support_chat_id, system_chat_id, order_chat_id;
};

struct LarkSettings {
  std::string app_id;
  std::string app_secret, verification_token, encrypt_key;  // secrets, as above
  std::string support_chat_id, system_chat_id, order_chat_id;
  std::string admin_open_ids;
};

// For the console: secrets as their last four characters (empty: not set).
struct ChannelView {
  bool telegram_configured = false, lark_configured = false;
  TelegramSettings telegram;
  LarkSettings lark;
};

struct ChannelTest {
  bool configured = false, ok = false;
  std::string target;  // "system" or "support"
  std::string detail;
  long code = 0;
};

class ChatChannels {
 public:
  struct Bases {
    std::string telegram = "https://api.telegram.org";
    std::string lark = "https://open.feishu.cn";
  };
  // `local_origin` resolves bases that are only a path (the sandbox counterparts).
  ChatChannels(store::SettingsStore& settings, store::SecretStore& secrets, Bases bases,
               std::function<std::string()> local_origin);
  ~ChatChannels();

  ChannelView view() const;
  // Chat ids and app id are replaced as given; a blank secret keeps the stored one.
  void save(const TelegramSettings& telegram, const LarkSettings& lark);

  // Queues a message for every configured channel.
  void push(Route route, std::string text);
  // Sends a test line to each channel's system chat (else its support chat) now.
  std::pair<ChannelTest, ChannelTest> test();  // lark, telegram

  // Inbound webhooks: whether the request carries the stored secret.
  bool telegram_secret_matches(std::string_view header) const;
  bool lark_token_matches(std::string_view token) const;

  // Waits until the queue is empty (tests, shutdown).
  void drain();

 private:
  struct Stored;
  Stored load() const;
  void send(const Stored& stored, Route route, const std::string& text, ChannelTest* lark,
            ChannelTest* telegram);
  void run();

  store::SettingsStore& settings_;
  store::SecretStore& secrets_;
  Bases bases_;
  std::function<std::string()> local_origin_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::pair<Route, std::string>> queue_;
  bool busy_ = false, stopping_ = false;
  std::thread worker_;
};

// "…abcd": the last four characters of a secret; empty when none.
std::string secret_tail(const std::optional<std::string>& secret);

}  // namespace morvik::support
