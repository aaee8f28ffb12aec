/*
 * Staff-facing operations over the settings and secret stores. Switches and proxy options are read
 * with typed getters that fall back to the header structs' defaults; generic set and remove pass
 * keys through checked_key, which trims and refuses blank, control-character and reserved keys.
 * The card layout is a JSON array under a reserved key that overview hides from its rows and only
 * set_card_layout writes. The proxy pool is a JSON array of address texts, passwords included,
 * kept in the secret store, while the other proxy options are plain settings.
 */
#include "settings/settings_service.hpp"

#include <algorithm>
#include <charconv>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "util/text.hpp"

namespace morvik::settings {

using nlohmann::json;
using shop::Reason;
using shop::Refusal;

namespace {

// Every refusal in this file is rendered in Chinese.
constexpr auto zh = shop::Locale::zh;

constexpr shop::Wording kBlankKey{"配置项名称不能为空", "The setting key must not be blank"};
constexpr shop::Wording kReservedKey{"配置项 {key} 由专门的面板管理",
                                     "The setting {key} is managed by its own panel"};
constexpr shop::Wording kBadKey{"配置项名称不能包含控制字符",
                                "The setting key must not contain control characters"};
constexpr shop::Wording kNoSuchKey{"配置项 {key} 不存在", "There is no setting {key}"};
// {entry} is filled with shown(entry), so a typed password is not echoed back.
constexpr shop::Wording kBadProxy{"代理地址无效:{entry}", "Invalid proxy address: {entry}"};
constexpr shop::Wording kRetypePassword{"请重新填写代理 {entry} 的密码",
                                        "Please type the password of proxy {entry} again"};

// Where the editor's layout and the proxy pool (which holds passwords) live.
constexpr const char* kCardLayoutKey = "settings_card_layout";
// The pool lives in the secret store because its entries carry passwords; the keys below are
// ordinary settings.
constexpr const char* kProxyPoolSecret = "proxy_pool";
constexpr const char* kProxyEnabled = "proxy_enabled";
constexpr const char* kProxyCooldownMs = "proxy_cooldown_ms";
constexpr const char* kProxyMaxFailures = "proxy_max_failures";
constexpr const char* kProxyCf1106MaxRetries = "proxy_cf1106_max_retries";
constexpr const char* kProxyScopes = "proxy_scopes";

// Each enumerator returns its store key; the trailing empty string is reached only by a value
// outside the enum.
const char* key_of(Switch which) {
  switch (which) {
    case Switch::audit:
      return store::setting::kAuditMode;
    case Switch::customer_service:
      return store::setting::kCustomerServiceEnabled;
    case Switch::ads:
      return store::setting::kAdsEnabled;
    case Switch::ads_home:
      return store::setting::kAdsHomeEnabled;
    case Switch::ads_detail:
      return store::setting::kAdsDetailEnabled;
    case Switch::agent:
      return store::setting::kAgentEnabled;
  }
  return "";
}

// Only the layout key is reserved: overview hides it from its rows and checked_key refuses it, so
// set and remove cannot touch it.
bool reserved(std::string_view key) {
  return key == kCardLayoutKey;
}

// Returns the trimmed copy used for storage, so " a " and "a" name the same setting; any byte
// below 0x20 is refused.
std::string checked_key(std::string_view key) {
  key = util::trim(key);
  if (key.empty()) throw Refusal(Reason::invalid, kBlankKey.in(zh));
  if (std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    throw Refusal(Reason::invalid, kBadKey.in(zh));
  if (reserved(key)) throw Refusal(Reason::invalid, kReservedKey.in(zh, {{"key", key}}));
  return std::string(key);
}

// ASCII letters, digits, '-', '.' and '_' only; labels are not checked further.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// What a refusal may show of an entry: never its password.
std::string shown(std::string_view entry) {
  auto at = entry.rfind('@');
  auto scheme_end = entry.find("://");
  // With no scheme, no '@', or '@' before the scheme, there are no credentials to hide and the
  // entry is shown as typed.
  if (at == std::string_view::npos || scheme_end == std::string_view::npos || at < scheme_end)
    return std::string(entry);
  std::string_view credentials = entry.substr(scheme_end + 3, at - scheme_end - 3);
  std::string_view user = credentials.substr(0, credentials.find(':'));
  return std::string(entry.substr(0, scheme_end + 3)) + std::string(user) +
         (user.size() < credentials.size() ? ":" + std::string(kPasswordMask) : "") +
         std::string(entry.substr(at));
}

}  // namespace

std::string ProxyAddress::text() const {
  std::string out = scheme + "://";
  // A password is written only alongside a user; a user alone gives user@host:port.
  if (!user.empty()) out += user + (password.empty() ? "" : ":" + password) + "@";
  return out + host + ":" + std::to_string(port);
}

std::string ProxyAddress::masked() const {
  ProxyAddress copy = *this;
  // An empty password stays empty, so an address without one shows no ":******".
  if (!copy.password.empty()) copy.password = std::string(kPasswordMask);
  return copy.text();
}

std::optional<ProxyAddress> parse_proxy_address(std::string_view text) {
  ProxyAddress a;
  // The scheme is compared case-insensitively and stored lower-cased.
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  a.scheme = std::string(text.substr(0, scheme_end));
  std::transform(a.scheme.begin(), a.scheme.end(), a.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (a.scheme != "http" && a.scheme != "https" && a.scheme != "socks4" && a.scheme != "socks5" &&
      a.scheme != "socks5h")
    return std::nullopt;
  std::string_view rest = text.substr(scheme_end + 3);
  // The last '@' ends the credentials, so a password may contain '@'; the user ends at the first
  // ':', so the password may contain ':' but the user may not.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view credentials = rest.substr(0, at);
    auto colon = credentials.find(':');
    a.user = std::string(credentials.substr(0, colon));
    if (colon != std::string_view::npos) a.password = std::string(credentials.substr(colon + 1));
    // A blank user, as in ":pw@h:1" or "@h:1", is refused.
    if (a.user.empty()) return std::nullopt;
    for (char c : credentials)
      if (static_cast<unsigned char>(c) <= 0x20 || c == '/') return std::nullopt;
    rest = rest.substr(at + 1);
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // The last ':' splits host from port so [::1]:1080 keeps its inner colons; a ':' at position 0
  // means an empty host.
  auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = rest.substr(0, colon), port = rest.substr(colon + 1);
  if (host.front() == '[') {
    // Brackets must enclose at least two characters, all hex digits, ':' or '.'.
    if (host.back() != ']' || host.size() < 4) return std::nullopt;
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
  } else if (!std::all_of(host.begin(), host.end(), host_char) || host.front() == '.' ||
             host.front() == '-') {
    return std::nullopt;
  }
  a.host = std::string(host);
  // from_chars must consume the whole port text; leading spaces or trailing characters fail, and
  // the range check refuses 0, negatives and values above 65535.
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
  if (ec != std::errc() || end != port.data() + port.size() || a.port < 1 || a.port > 65535)
    return std::nullopt;
  return a;
}

// The fallback each scope gets in proxy_config and set_proxy_config; only accsmarket and buyaccs
// default to on.
const std::vector<std::pair<std::string, bool>>& proxy_scopes() {
  static const std::vector<std::pair<std::string, bool>> scopes = {
      {"accsmarket", true}, {"buyaccs", true},  {"pet", false},          {"agent", false},
      {"translate", false}, {"payment", false}, {"skill_import", false},
  };
  return scopes;
}

// Each getter receives the struct's own default as its fallback.
Switches SettingsService::switches() const {
  Switches s;
  s.audit_mode = settings_.get_bool(store::setting::kAuditMode, s.audit_mode);
  s.agent_enabled = settings_.get_bool(store::setting::kAgentEnabled, s.agent_enabled);
  s.customer_service_enabled =
      settings_.get_bool(store::setting::kCustomerServiceEnabled, s.customer_service_enabled);
  s.ads_enabled = settings_.get_bool(store::setting::kAdsEnabled, s.ads_enabled);
  s.ads_home_enabled = settings_.get_bool(store::setting::kAdsHomeEnabled, s.ads_home_enabled);
  s.ads_detail_enabled = settings_.get_bool(store::setting::kAdsDetailEnabled, s.ads_detail_enabled);
  return s;
}

Overview SettingsService::overview() const {
  Overview o;
  o.switches = switches();
  // Rows are moved into the overview, leaving out the reserved layout row.
  for (auto& row : settings_.rows())
    if (!reserved(row.key)) o.rows.push_back(std::move(row));
  auto layout = settings_.get(kCardLayoutKey);
  // A missing or non-array layout leaves card_layout empty; cards without a string group are
  // skipped and non-string keys dropped, but a card with no keys is kept.
  if (layout && layout->is_array())
    for (const json& card : *layout) {
      if (!card.is_object() || !card.value("group", json()).is_string()) continue;
      Card c{card["group"].get<std::string>(), {}};
      for (const json& key : card.value("keys", json::array()))
        if (key.is_string()) c.keys.push_back(key.get<std::string>());
      o.card_layout.push_back(std::move(c));
    }
  return o;
}

void SettingsService::set_switch(Switch which, bool on) {
  settings_.put(key_of(which), on);
}

void SettingsService::set(std::string_view key, std::string_view value) {
  // value_of_text decides how the typed text is stored; the key stored is the trimmed, checked
  // one.
  settings_.put(checked_key(key), store::SettingsStore::value_of_text(value));
}

void SettingsService::remove(std::string_view key) {
  std::string checked = checked_key(key);
  // A false result from the store means nothing was stored under the key, which becomes a
  // not_found refusal.
  if (!settings_.remove(checked)) throw Refusal(Reason::not_found, kNoSuchKey.in(zh, {{"key", checked}}));
}

// Groups and keys are trimmed, blank keys dropped, and a card left with a blank group or no keys
// omitted; the whole stored layout is replaced, not merged.
void SettingsService::set_card_layout(const std::vector<Card>& cards) {
  json layout = json::array();
  for (const Card& card : cards) {
    std::string group(util::trim(card.group));
    json keys = json::array();
    for (const std::string& key : card.keys)
      if (!util::trim(key).empty()) keys.push_back(std::string(util::trim(key)));
    if (group.empty() || keys.empty()) continue;
    layout.push_back({{"group", group}, {"keys", keys}});
  }
  settings_.put(kCardLayoutKey, layout);
}

ProxyConfig SettingsService::proxy_config() const {
  ProxyConfig c;
  c.enabled = settings_.get_bool(kProxyEnabled, c.enabled);
  // The casts drop any fraction of the stored numbers.
  c.cooldown_ms = static_cast<std::int64_t>(settings_.get_number(kProxyCooldownMs, double(c.cooldown_ms)));
  c.max_failures = static_cast<int>(settings_.get_number(kProxyMaxFailures, c.max_failures));
  c.cf1106_max_retries = static_cast<int>(settings_.get_number(kProxyCf1106MaxRetries, c.cf1106_max_retries));
  auto scopes = settings_.get(kProxyScopes);
  for (const auto& [scope, fallback] : proxy_scopes()) {
    bool on = fallback;
    // A scope takes its stored value only when the stored scopes are an object holding a boolean
    // under that name, so each known scope appears in the result and unknown stored names are
    // ignored.
    if (scopes && scopes->is_object() && scopes->contains(scope) && (*scopes)[scope].is_boolean())
      on = (*scopes)[scope].get<bool>();
    c.scopes[scope] = on;
  }
  // Parsing with exceptions off yields a discarded value for unreadable text, which is not an
  // array, giving an empty pool; entries that are not strings or fail parse_proxy_address are
  // dropped without a refusal.
  if (auto stored = secrets_.get(kProxyPoolSecret)) {
    json pool = json::parse(*stored, nullptr, false);
    if (pool.is_array())
      for (const json& entry : pool)
        if (entry.is_string())
          if (auto address = parse_proxy_address(entry.get<std::string>())) c.pool.push_back(*address);
  }
  return c;
}

void SettingsService::set_proxy_config(const ProxyConfig& config, const std::vector<std::string>& pool) {
  // Read before anything is written, so masked passwords are matched against the pool stored now.
  const std::vector<ProxyAddress> stored = proxy_config().pool;
  json entries = json::array();
  for (const std::string& typed : pool) {
    std::string_view entry = util::trim(typed);
    // Blank lines are skipped; any other entry that fails to parse refuses the whole update.
    if (entry.empty()) continue;
    auto address = parse_proxy_address(entry);
    if (!address) throw Refusal(Reason::invalid, kBadProxy.in(zh, {{"entry", shown(entry)}}));
    if (address->password == kPasswordMask) {
      auto same = std::find_if(stored.begin(), stored.end(), [&](const ProxyAddress& s) {
        return s.scheme == address->scheme && s.user == address->user && s.host == address->host &&
               s.port == address->port && !s.password.empty();
      });
      if (same == stored.end())
        throw Refusal(Reason::invalid, kRetypePassword.in(zh, {{"entry", address->masked()}}));
      address->password = same->password;
    }
    // Stored as text(), with the real password.
    entries.push_back(address->text());
  }
  // Every known scope is written, each missing one filled with its default; names not in
  // proxy_scopes are not stored.
  json scopes = json::object();
  for (const auto& [scope, fallback] : proxy_scopes()) {
    auto it = config.scopes.find(scope);
    scopes[scope] = it != config.scopes.end() ? it->second : fallback;
  }
  // Every refusal happens above, so a refused update reaches none of these writes.
  secrets_.put(kProxyPoolSecret, entries.dump());
  settings_.put(kProxyEnabled, config.enabled);
  settings_.put(kProxyCooldownMs, config.cooldown_ms);
  settings_.put(kProxyMaxFailures, config.max_failures);
  settings_.put(kProxyCf1106MaxRetries, config.cf1106_max_retries);
  settings_.put(kProxyScopes, scopes);
}

}  // namespace morvik::settings
