#include "suppliers/novproxy.hpp"

#include "outside/json_post.hpp"
#include "util/log.hpp"
#include "util/url_codec.hpp"

namespace morvik::suppliers {

using nlohmann::json;
using outside::novproxy::Failure;
using outside::novproxy::NovproxyError;
using store::Connection;

namespace {

constexpr const char* kPasswordSecret = "novproxy.password";
constexpr const char* kTokenSecret = "novproxy.token";
constexpr const char* kSubUsersSecret = "novproxy.subUsers";
constexpr const char* kThresholdKey = "novproxy_threshold_mb";
constexpr const char* kCooldownKey = "novproxy_alarm_cooldown_minutes";

json optional_number(const std::optional<std::int64_t>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace

std::optional<std::string> svg_of_data_url(const std::string& image) {
  constexpr std::string_view kUtf8 = "data:image/svg+xml;utf8,";
  if (!image.starts_with(kUtf8)) return std::nullopt;
  return url::percent_decode(std::string_view(image).substr(kUtf8.size()));
}

Novproxy::Novproxy(store::Database& db, store::SecretStore& secrets, NovproxySetup setup,
                   std::function<std::string()> local_origin, CaptchaReader reader, AlarmSink alarm)
    : db_(db),
      secrets_(secrets),
      settings_(db),
      setup_(std::move(setup)),
      local_origin_(std::move(local_origin)),
      reader_(std::move(reader)),
      alarm_(std::move(alarm)) {}

Novproxy::~Novproxy() {
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_wake_.notify_all();
  if (watch_.joinable()) watch_.join();
}

void Novproxy::start_watch(std::chrono::milliseconds interval) {
  if (watch_.joinable()) return;
  watch_ = std::thread([this, interval] {
    std::unique_lock lock(watch_mutex_);
    while (!watch_wake_.wait_for(lock, interval, [this] { return stopping_; })) {
      lock.unlock();
      try {
        if (session().value("configured", false)) refresh_sub_users();
      } catch (const std::exception& e) {
        log::warn("novproxy.watch_failed", std::string("reason=\"") + e.what() + "\"");
      }
      lock.lock();
    }
  });
}

std::unique_ptr<outside::novproxy::NovproxyApi> Novproxy::client() const {
  outside::novproxy::ClientOptions options;
  options.base = outside::resolve_base(setup_.base, local_origin_ ? local_origin_() : std::string());
  options.timeout = setup_.timeout;
  options.read_retries = setup_.read_retries;
  options.backoff = setup_.backoff;
  return std::make_unique<outside::novproxy::NovproxyClient>(std::move(options));
}

double Novproxy::threshold_mb() const {
  return settings_.get_number(kThresholdKey, kDefaultThresholdMb);
}

void Novproxy::set_threshold_mb(double mb) {
  settings_.put(kThresholdKey, mb);
}

json Novproxy::session() const {
  const double threshold = threshold_mb();
  json reply = {{"configured", false},       {"account", nullptr},
                {"thresholdMb", threshold},  {"thresholdGb", threshold / 1024.0},
                {"subUsers", json::array()}, {"subUsersFetchedAt", nullptr}};
  if (auto users = secrets_.get(kSubUsersSecret)) {
    auto parsed = json::parse(*users, nullptr, false);
    if (parsed.is_array()) reply["subUsers"] = parsed;
  }
  const bool has_password = secrets_.get(kPasswordSecret).has_value();
  const bool has_token = secrets_.get(kTokenSecret).has_value();
  db_.read([&](Connection& c) {
    auto row = c.prepare(
        "SELECT username, last_login, token_updated_at, traffic_gb, balance, sub_user_count, last_error, "
        "sub_users_fetched_at FROM novproxy_account WHERE id = 1");
    if (!row.step()) return;
    auto username = row.optional_text(0);
    reply["configured"] = username.has_value() && has_password;
    reply["account"] = {{"username", username ? json(*username) : json(nullptr)},
                        {"hasToken", has_token},
                        {"lastLogin", optional_number(row.optional_integer(1))},
                        {"tokenUpdatedAt", optional_number(row.optional_integer(2))},
                        {"trafficGb", row.optional_real(3) ? json(*row.optional_real(3)) : json(nullptr)},
                        {"balance", row.optional_real(4) ? json(*row.optional_real(4)) : json(nullptr)},
                        {"subUserCount", optional_number(row.optional_integer(5))},
                        {"lastError", row.optional_text(6) ? json(*row.optional_text(6)) : json(nullptr)}};
    reply["subUsersFetchedAt"] = optional_number(row.optional_integer(7));
    auto alarm = c.prepare("SELECT MAX(sent_at) FROM novproxy_alarms");
    alarm.step();
    reply["lastAlarmAt"] = optional_number(alarm.optional_integer(0));
  });
  return reply;
}

int Novproxy::sign_in(outside::novproxy::NovproxyApi& api, const std::string& username,
                      const std::string& password) {
  for (int attempt = 1;; ++attempt) {
    auto captcha = api.captcha();
    auto text = reader_ ? reader_(captcha) : std::nullopt;
    try {
      if (!text || text->empty()) throw NovproxyError(Failure::wrong_captcha, "验证码识别失败");
      std::string token = api.login(username, password, captcha.id, *text);
      const auto now = store::now_ms();
      secrets_.put(kTokenSecret, token);
      db_.write([&](Connection& c) {
        c.prepare(
             "INSERT INTO novproxy_account (id, username, last_login, token_updated_at, last_error) "
             "VALUES (1, ?1, ?2, ?2, NULL) ON CONFLICT (id) DO UPDATE SET username = excluded.username, "
             "last_login = excluded.last_login, token_updated_at = excluded.token_updated_at, last_error = "
             "NULL")
            .bind(1, username)
            .bind(2, now)
            .run();
      });
      return attempt;
    } catch (const NovproxyError& e) {
      if (e.failure() != Failure::wrong_captcha || attempt >= setup_.login_attempts) {
        if (e.failure() == Failure::wrong_captcha)
          throw NovproxyError(Failure::wrong_captcha,
                              "验证码连续 " + std::to_string(attempt) + " 次识别失败,请稍后重试");
        throw;
      }
    }
  }
}

void Novproxy::record_error(const std::string& message) {
  db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO novproxy_account (id, last_error) VALUES (1, ?1) "
         "ON CONFLICT (id) DO UPDATE SET last_error = excluded.last_error")
        .bind(1, message)
        .run();
  });
}

json Novproxy::login(const std::string& username, const std::string& password) {
  std::lock_guard lock(mutex_);
  auto api = client();
  try {
    const int attempts = sign_in(*api, username, password);
    secrets_.put(kPasswordSecret, password);
    try {
      auto token = secrets_.get(kTokenSecret).value_or("");
      auto info = api->account(token);
      db_.write([&](Connection& c) {
        c.prepare(
             "UPDATE novproxy_account SET traffic_gb = ?1, balance = ?2, sub_user_count = ?3 WHERE id = 1")
            .bind(1, info.traffic_gb)
            .bind(2, info.balance)
            .bind(3, info.sub_user_count)
            .run();
      });
    } catch (const NovproxyError& e) {
      record_error(e.what());
    }
    log::info("novproxy.login", "attempts=" + std::to_string(attempts));
    return {{"ok", true}, {"attempts", attempts}};
  } catch (const NovproxyError& e) {
    record_error(e.what());
    log::warn("novproxy.login_failed", std::string("reason=\"") + e.what() + "\"");
    return {{"ok", false}, {"error", e.what()}};
  }
}

json Novproxy::refresh_sub_users() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> username = db_.read([](Connection& c) -> std::optional<std::string> {
    auto row = c.prepare("SELECT username FROM novproxy_account WHERE id = 1");
    return row.step() ? row.optional_text(0) : std::nullopt;
  });
  auto password = secrets_.get(kPasswordSecret);
  if (!username || !password) return {{"ok", false}, {"error", "请先登录主账号"}};
  auto api = client();
  bool relogged = false;
  std::vector<outside::novproxy::SubUser> users;
  try {
    auto token = secrets_.get(kTokenSecret);
    if (!token) {
      sign_in(*api, *username, *password);
      relogged = true;
      token = secrets_.get(kTokenSecret);
    }
    try {
      users = api->sub_users(*token);
    } catch (const NovproxyError& e) {
      if (e.failure() != Failure::token_expired || relogged) throw;
      sign_in(*api, *username, *password);
      relogged = true;
      token = secrets_.get(kTokenSecret);
      users = api->sub_users(*token);
    }
    try {
      auto info = api->account(*token);
      db_.write([&](Connection& c) {
        c.prepare(
             "UPDATE novproxy_account SET traffic_gb = ?1, balance = ?2, sub_user_count = ?3 WHERE id = 1")
            .bind(1, info.traffic_gb)
            .bind(2, info.balance)
            .bind(3, info.sub_user_count)
            .run();
      });
    } catch (const NovproxyError&) {
      // The list is what was asked for; the account card keeps its last numbers.
    }
  } catch (const NovproxyError& e) {
    record_error(e.what());
    return {{"ok", false}, {"error", e.what()}};
  }
  json list = json::array();
  const double threshold_gb = threshold_mb() / 1024.0;
  std::int64_t low = 0;
  std::string low_names;
  for (const auto& user : users) {
    list.push_back({{"username", user.username},
                    {"password", user.password},
                    {"cate", user.cate},
                    {"trafficGb", user.traffic_gb}});
    if (threshold_gb > 0 && user.traffic_gb < threshold_gb) {
      ++low;
      if (low_names.size() < 400) low_names += (low_names.empty() ? "" : ", ") + user.username;
    }
  }
  secrets_.put(kSubUsersSecret, list.dump());
  db_.write([&](Connection& c) {
    c.prepare("UPDATE novproxy_account SET sub_users_fetched_at = ?1, last_error = NULL WHERE id = 1")
        .bind(1, store::now_ms())
        .run();
  });
  if (low > 0) raise_low_traffic_alarm(low, low_names);
  return {{"ok", true}, {"subUsers", list}, {"reloggedIn", relogged}, {"lowCount", low}};
}

bool Novproxy::raise_low_traffic_alarm(std::int64_t low_count, const std::string& names) {
  const auto cooldown_ms =
      static_cast<std::int64_t>(settings_.get_number(kCooldownKey, kDefaultAlarmCooldownMinutes)) * 60 * 1000;
  const auto now = store::now_ms();
  const std::string text = "【NOVPROXY 低流量告警】\n" + std::to_string(low_count) +
                           " 个子账号剩余流量低于 " +
                           std::to_string(static_cast<std::int64_t>(threshold_mb())) + " MB:\n" + names;
  // Checked and recorded in one write, so two refreshes at once send one alarm.
  const bool send = db_.write([&](Connection& c) {
    auto last = c.prepare("SELECT MAX(sent_at) FROM novproxy_alarms");
    last.step();
    auto at = last.optional_integer(0);
    if (at && now - *at < cooldown_ms) return false;
    c.prepare("INSERT INTO novproxy_alarms (sent_at, low_count, text) VALUES (?1, ?2, ?3)")
        .bind(1, now)
        .bind(2, low_count)
        .bind(3, text)
        .run();
    return true;
  });
  if (send && alarm_) alarm_(text);
  return send;
}

}  // namespace morvik::suppliers
