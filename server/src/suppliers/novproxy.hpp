// The NOVPROXY main account as the console uses it: login with the captcha
// read automatically (retried while the captcha is misread), the stored
// session, the traffic sub-users (logging in again once when the token has
// expired) and the low-traffic alarm, sent at most once per cool-down.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "outside/novproxy/novproxy_client.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::suppliers {

// Reads a captcha image; none when it cannot.
using CaptchaReader = std::function<std::optional<std::string>(const outside::novproxy::Captcha&)>;
// Sends an alarm to staff (the system chat).
using AlarmSink = std::function<void(const std::string& text)>;

struct NovproxySetup {
  std::string base = "https://api.novproxy.com";  // a path: at the service's own address
  std::chrono::milliseconds timeout{15000};
  int read_retries = 2;
  std::chrono::milliseconds backoff{300};
  int login_attempts = 5;
};

inline constexpr double kDefaultThresholdMb = 100;
inline constexpr std::int64_t kDefaultAlarmCooldownMinutes = 360;

class Novproxy {
 public:
  Novproxy(store::Database& db, store::SecretStore& secrets, NovproxySetup setup,
           std::function<std::string()> local_origin, CaptchaReader reader, AlarmSink alarm);
  ~Novproxy();

  // Refreshes the sub-users every `interval` while an account is configured,
  // so that the low-traffic alarm goes out without staff looking.
  void start_watch(std::chrono::milliseconds interval);

  nlohmann::json session() const;
  void set_threshold_mb(double mb);
  // {ok, attempts} or {ok: false, error, attempts}
  nlohmann::json login(const std::string& username, const std::string& password);
  // {ok, subUsers, reloggedIn, lowCount} or {ok: false, error}
  nlohmann::json refresh_sub_users();
  // Sends the low-traffic alarm for `low_count` sub-users unless one went out
  // within the cool-down; whether it was sent.
  bool raise_low_traffic_alarm(std::int64_t low_count, const std::string& names);

 private:
  std::unique_ptr<outside::novproxy::NovproxyApi> client() const;
  // Logs in; attempts used, or throws NovproxyError.
  int sign_in(outside::novproxy::NovproxyApi& api, const std::string& username, const std::string& password);
  void record_error(const std::string& message);
  double threshold_mb() const;

  store::Database& db_;
  store::SecretStore& secrets_;
  store::SettingsStore settings_;
  NovproxySetup setup_;
  std::function<std::string()> local_origin_;
  CaptchaReader reader_;
  AlarmSink alarm_;
  std::mutex mutex_;  // one login or refresh at a time
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool stopping_ = false;
  std::thread watch_;
};

// The captcha text of an SVG data URL's first <text> element, for readers
// that see only text.
std::optional<std::string> svg_of_data_url(const std::string& image);

}  // namespace morvik::suppliers
