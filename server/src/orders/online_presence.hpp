// Who is on the shop now: the visitors whose presence report (every 30 s
// while their page is visible) arrived within the last kOnlineMs, grouped by
// country and address and by signed-in e-mail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/presence_store.hpp"

namespace morvik::orders {

// Two missed reports and a little slack.
inline constexpr std::int64_t kOnlineMs = 75 * 1000;

struct AddressPresence {
  std::string ip;  // or "unknown"
  std::optional<std::string> place;
  std::int64_t count = 0;
};

struct CountryPresence {
  std::string country;  // two upper-case letters or "unknown"
  std::int64_t count = 0;
  std::vector<AddressPresence> addresses;  // most visitors first
};

struct EmailPresence {
  std::string email;
  std::int64_t count = 0;
};

struct OnlinePresence {
  std::int64_t total = 0, logged_in = 0, anonymous = 0;
  std::vector<CountryPresence> by_country;  // most visitors first
  std::vector<EmailPresence> by_email;      // most visitors first
};

OnlinePresence online_presence(const store::PresenceStore& presence, std::int64_t now);

}  // namespace morvik::orders
