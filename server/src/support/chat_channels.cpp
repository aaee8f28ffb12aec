/*
 * Keeps the staff chat settings and delivers messages to the Telegram and Lark staff chats. Chat
 * ids live as one JSON object in the settings store, and secrets live in the secret store. load
 * reads both afresh for every send, so saved changes apply to the next message. push only queues:
 * the worker started by the constructor pops each message and calls send, which picks a chat per
 * platform through chat_for. test sends at once on the caller's thread, while drain waits on idle_
 * until the queue is empty and no message is mid-send.
 */
#include "support/chat_channels.hpp"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "outside/json_post.hpp"
#include "outside/lark/lark_bot.hpp"
#include "util/log.hpp"

namespace morvik::support {

using nlohmann::json;

namespace {

// Settings key of the JSON object holding the chat ids and app id, grouped under "telegram" and
// "lark".
constexpr const char* kSetting = "support_channels";
// Optional settings that override the constructor's bases when they hold a non-empty string.
constexpr const char* kTelegramBaseSetting = "telegram_api_base";
constexpr const char* kLarkBaseSetting = "lark_api_base";
namespace secret {
// Names under which each secret is kept in the secret store.
constexpr const char* kTelegramToken = "support_telegram_bot_token";
constexpr const char* kTelegramWebhook = "support_telegram_webhook_secret";
constexpr const char* kLarkAppSecret = "support_lark_app_secret";
constexpr const char* kLarkVerification = "support_lark_verification_token";
constexpr const char* kLarkEncryptKey = "support_lark_encrypt_key";
}  // namespace secret

// The line test() sends to each configured channel.
constexpr const char* kTestText = "【测试消息】客服第三方接入测试发送成功。";

// Reads object[group][name] as a string; a missing or non-object group, or a missing or non-string
// member, gives an empty string.
std::string member(const json& object, const char* group, const char* name) {
  if (!object.is_object() || !object.contains(group) || !object[group].is_object()) return {};
  const json& g = object[group];
  return g.contains(name) && g[name].is_string() ? g[name].get<std::string>() : std::string();
}

bool same_secret(const std::optional<std::string>& stored, std::string_view given) {
  // An unset or empty stored secret matches nothing, not even an empty header. Sizes are compared
  // first, and CRYPTO_memcmp then compares the bytes in time that does not depend on where they
  // differ.
  return stored && !stored->empty() && stored->size() == given.size() &&
         CRYPTO_memcmp(stored->data(), given.data(), given.size()) == 0;
}

// The chat for a route, falling back as the rules say; empty: none.
std::string chat_for(Route route, const std::string& support, const std::string& system,
                     const std::string& order) {
  // An order card with no order chat but system chat "S" goes to "S"; with neither set, it goes to
  // the support chat. Support messages always go to the support chat.
  if (route == Route::order && !order.empty()) return order;
  if (route != Route::support && !system.empty()) return system;
  return support;
}

}  // namespace

std::string secret_tail(const std::optional<std::string>& secret) {
  if (!secret || secret->empty()) return {};
  // Secrets of four characters or fewer come back whole, while "abcdef" gives "cdef".
  return secret->size() <= 4 ? *secret : secret->substr(secret->size() - 4);
}

struct ChatChannels::Stored {
  json ids;
  std::optional<std::string> telegram_token, telegram_webhook, lark_secret, lark_verification, lark_encrypt;
  std::string telegram_base, lark_base;

  // A channel counts as configured only with its secret and a support chat id; Lark also needs an
  // app id.
  bool telegram_on() const {
    return telegram_token && !telegram_token->empty() && !member(ids, "telegram", "supportChatId").empty();
  }
  bool lark_on() const {
    return lark_secret && !lark_secret->empty() && !member(ids, "lark", "appId").empty() &&
           !member(ids, "lark", "supportChatId").empty();
  }
};

ChatChannels::ChatChannels(store::SettingsStore& settings, store::SecretStore& secrets, Bases bases,
                           std::function<std::string()> local_origin)
    : settings_(settings),
      secrets_(secrets),
      bases_(std::move(bases)),
      local_origin_(std::move(local_origin)) {
  // The worker starts in the body, after every member it touches is initialised.
  worker_ = std::thread([this] { run(); });
}

ChatChannels::~ChatChannels() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // run breaks only on an empty queue, so messages pushed before destruction are still sent before
  // join returns.
  worker_.join();
}

ChatChannels::Stored ChatChannels::load() const {
  Stored s;
  s.ids = settings_.get(kSetting).value_or(json::object());
  s.telegram_token = secrets_.get(secret::kTelegramToken);
  s.telegram_webhook = secrets_.get(secret::kTelegramWebhook);
  s.lark_secret = secrets_.get(secret::kLarkAppSecret);
  s.lark_verification = secrets_.get(secret::kLarkVerification);
  s.lark_encrypt = secrets_.get(secret::kLarkEncryptKey);
  // A stored base is used only when it is a non-empty string; otherwise the constructor's base
  // applies.
  auto base = [&](const char* key, const std::string& fallback) {
    auto value = settings_.get(key);
    return value && value->is_string() && !value->get<std::string>().empty() ? value->get<std::string>()
                                                                             : fallback;
  };
  s.telegram_base = outside::resolve_base(base(kTelegramBaseSetting, bases_.telegram), local_origin_());
  s.lark_base = outside::resolve_base(base(kLarkBaseSetting, bases_.lark), local_origin_());
  return s;
}

ChannelView ChatChannels::view() const {
  Stored s = load();
  ChannelView v;
  v.telegram_configured = s.telegram_on();
  v.lark_configured = s.lark_on();
  v.telegram.bot_token = secret_tail(s.telegram_token);
  v.telegram.webhook_secret = secret_tail(s.telegram_webhook);
  v.telegram.support_chat_id = member(s.ids, "telegram", "supportChatId");
  v.telegram.system_chat_id = member(s.ids, "telegram", "systemChatId");
  v.telegram.order_chat_id = member(s.ids, "telegram", "orderChatId");
  v.lark.app_id = member(s.ids, "lark", "appId");
  v.lark.app_secret = secret_tail(s.lark_secret);
  v.lark.verification_token = secret_tail(s.lark_verification);
  v.lark.encrypt_key = secret_tail(s.lark_encrypt);
  v.lark.support_chat_id = member(s.ids, "lark", "supportChatId");
  v.lark.system_chat_id = member(s.ids, "lark", "systemChatId");
  v.lark.order_chat_id = member(s.ids, "lark", "orderChatId");
  v.lark.admin_open_ids = member(s.ids, "lark", "adminOpenIds");
  return v;
}

void ChatChannels::save(const TelegramSettings& telegram, const LarkSettings& lark) {
  auto keep = [&](const char* key, const std::string& value) {
    // A blank secret leaves the stored one untouched.
    if (!value.empty()) secrets_.put(key, value);
  };
  keep(secret::kTelegramToken, telegram.bot_token);
  keep(secret::kTelegramWebhook, telegram.webhook_secret);
  keep(secret::kLarkAppSecret, lark.app_secret);
  keep(secret::kLarkVerification, lark.verification_token);
  keep(secret::kLarkEncryptKey, lark.encrypt_key);
  // The ids object is written whole, so a blank chat id clears the stored one.
  settings_.put(kSetting, json{{"telegram",
                                {{"supportChatId", telegram.support_chat_id},
                                 {"systemChatId", telegram.system_chat_id},
                                 {"orderChatId", telegram.order_chat_id}}},
                               {"lark",
                                {{"appId", lark.app_id},
                                 {"supportChatId", lark.support_chat_id},
                                 {"systemChatId", lark.system_chat_id},
                                 {"orderChatId", lark.order_chat_id},
                                 {"adminOpenIds", lark.admin_open_ids}}}});
}

void ChatChannels::send(const Stored& s, Route route, const std::string& text, ChannelTest* lark,
                        ChannelTest* telegram) {
  auto record = [&](ChannelTest* out, const char* platform, const std::string& chat,
                    const std::string& system, const outside::telegram::SendResult& result) {
    if (!result.ok)
      log::warn("support.channel_failed", std::string("platform=") + platform +
                                              " code=" + std::to_string(result.code) + " detail=\"" +
                                              result.detail + "\"");
    if (!out) return;
    out->ok = result.ok;
    out->detail = result.detail;
    out->code = result.code;
    // target is "system" only when the chosen chat is the non-empty system chat; a fallback to the
    // support chat reports "support".
    out->target = !system.empty() && chat == system ? "system" : "support";
  };
  // Each channel is sent on its own, so a Lark failure does not stop Telegram, and an unconfigured
  // channel leaves its ChannelTest with configured false.
  if (s.lark_on()) {
    std::string chat = chat_for(route, member(s.ids, "lark", "supportChatId"),
                                member(s.ids, "lark", "systemChatId"), member(s.ids, "lark", "orderChatId"));
    if (lark) lark->configured = true;
    auto result =
        outside::lark::send_text({s.lark_base, member(s.ids, "lark", "appId"), *s.lark_secret}, chat, text);
    record(lark, "lark", chat, member(s.ids, "lark", "systemChatId"), result);
  }
  if (s.telegram_on()) {
    std::string chat =
        chat_for(route, member(s.ids, "telegram", "supportChatId"), member(s.ids, "telegram", "systemChatId"),
                 member(s.ids, "telegram", "orderChatId"));
    if (telegram) telegram->configured = true;
    auto result = outside::telegram::send_message({s.telegram_base, *s.telegram_token}, chat, text);
    record(telegram, "telegram", chat, member(s.ids, "telegram", "systemChatId"), result);
  }
}

void ChatChannels::push(Route route, std::string text) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(route, std::move(text));
  }
  // notify_one is enough because run is the only waiter on wake_.
  wake_.notify_one();
}

std::pair<ChannelTest, ChannelTest> ChatChannels::test() {
  ChannelTest lark, telegram;
  // Sent on the caller's thread with route system, skipping the queue, so the results are known on
  // return.
  send(load(), Route::system, kTestText, &lark, &telegram);
  return {lark, telegram};
}

bool ChatChannels::telegram_secret_matches(std::string_view header) const {
  return same_secret(secrets_.get(secret::kTelegramWebhook), header);
}

bool ChatChannels::lark_token_matches(std::string_view token) const {
  return same_secret(secrets_.get(secret::kLarkVerification), token);
}

void ChatChannels::drain() {
  std::unique_lock lock(mutex_);
  // busy_ covers a message run has popped but not yet sent, which would otherwise let drain return
  // early.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void ChatChannels::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The wait predicate can hold with an empty queue only when stopping_ is set.
    if (queue_.empty()) break;  // stopping, nothing left
    auto [route, text] = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Sending happens without the lock, so push and drain never wait on a chat platform.
    lock.unlock();
    try {
      send(load(), route, text, nullptr, nullptr);
    } catch (const std::exception& e) {
      log::warn("support.channel_failed", std::string("reason=\"") + e.what() + "\"");
    }
    lock.lock();
    busy_ = false;
    // Waiters in drain are woken each time the queue runs dry.
    if (queue_.empty()) idle_.notify_all();
  }
  // A last wake-up as the worker exits, so no drain waiter is left blocked.
  idle_.notify_all();
}

}  // namespace morvik::support
