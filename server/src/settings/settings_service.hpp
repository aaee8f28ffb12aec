// What staff change about how the shop behaves: the shop-wide switches, every
// stored setting by key, the editor's card layout and the outbound proxy
// pool. Refusals carry the console's wording.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::settings {

struct Switches {
  bool audit_mode = false;
  bool agent_enabled = false;
  bool customer_service_enabled = true;
  bool ads_enabled = true;
  bool ads_home_enabled = true;
  bool ads_detail_enabled = true;
};

// The setting key of each switch, by the name its toggle uses.
enum class Switch { audit, customer_service, ads, ads_home, ads_detail, agent };

struct Card {
  std::string group;
  std::vector<std::string> keys;
};

struct Overview {
  Switches switches;
  std::vector<store::SettingRow> rows;
  std::vector<Card> card_layout;
};

// One outbound proxy: scheme://[user[:password]@]host:port.
struct ProxyAddress {
  std::string scheme;  // http, https, socks4, socks5, socks5h
  std::string user;
  std::string password;
  std::string host;  // a name, an IPv4 address or a bracketed IPv6 one
  int port = 0;

  std::string text() const;    // with the password
  std::string masked() const;  // its password as kPasswordMask
};

// Parses one address; none when it is malformed.
std::optional<ProxyAddress> parse_proxy_address(std::string_view text);

// Stands for a stored proxy password in what the console sees and sends back.
inline constexpr std::string_view kPasswordMask = "******";

// The features whose outbound calls may go through the pool, with their defaults.
const std::vector<std::pair<std::string, bool>>& proxy_scopes();

struct ProxyConfig {
  bool enabled = false;
  std::vector<ProxyAddress> pool;
  std::int64_t cooldown_ms = 600000;
  int max_failures = 1;
  int cf1106_max_retries = 5;  // -1: without end, 0: never
  std::map<std::string, bool> scopes;
  std::string source = "settings";
};

class SettingsService {
 public:
  SettingsService(store::SettingsStore& settings, store::SecretStore& secrets)
      : settings_(settings), secrets_(secrets) {}

  Switches switches() const;
  Overview overview() const;
  void set_switch(Switch which, bool on);

  // The key is trimmed; blank and reserved keys are refused.
  void set(std::string_view key, std::string_view value);
  // Refused when there is no such key.
  void remove(std::string_view key);
  void set_card_layout(const std::vector<Card>& cards);

  ProxyConfig proxy_config() const;
  // Pool entries are addresses as typed; a password given as kPasswordMask
  // keeps the stored one of the same scheme, user, host and port.
  void set_proxy_config(const ProxyConfig& config, const std::vector<std::string>& pool);

 private:
  store::SettingsStore& settings_;
  store::SecretStore& secrets_;
};

}  // namespace morvik::settings
