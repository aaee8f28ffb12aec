/*
 * Summarises who is online from the presence reports seen within kOnlineMs before now. It counts
 * all visitors, signed-in visitors and anonymous visitors. It groups visitors by normalised
 * country code and then by IP, and counts signed-in visitors per lower-cased e-mail. Each list
 * comes out sorted by count, highest first, with ties in key order.
 */
#include "orders/online_presence.hpp"

#include <algorithm>
#include <map>

namespace morvik::orders {

namespace {

// Anything other than exactly two ASCII letters becomes "unknown". For example, "de" gives "DE",
// while "D1" and "DEU" both give "unknown".
std::string country_code(const std::optional<std::string>& reported) {
  if (!reported || reported->size() != 2) return "unknown";
  std::string code;
  for (char ch : *reported) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') return "unknown";
    code += ch;
  }
  return code;
}

std::string lower(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// Sorts by count, highest first, and breaks ties by key in ascending order. Two entries with equal
// count and equal key keep their order because the sort is stable.
template <class T>
void most_first(std::vector<T>& list, auto key) {
  std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) {
    return a.count != b.count ? a.count > b.count : key(a) < key(b);
  });
}

}  // namespace

OnlinePresence online_presence(const store::PresenceStore& presence, std::int64_t now) {
  OnlinePresence out;
  std::map<std::string, std::map<std::string, AddressPresence>> countries;
  std::map<std::string, std::int64_t> emails;
  // Most recent report first, so an address keeps the latest place known for it.
  for (const auto& visitor : presence.seen_since(now - kOnlineMs)) {
    ++out.total;
    if (visitor.email && !visitor.email->empty()) {
      ++out.logged_in;
      // The same address written in different letter cases counts under one lower-case e-mail.
      ++emails[lower(*visitor.email)];
    } else {
      ++out.anonymous;
    }
    std::string ip = visitor.ip && !visitor.ip->empty() ? *visitor.ip : "unknown";
    // A missing or empty IP is grouped as "unknown" within its country.
    AddressPresence& address = countries[country_code(visitor.geo_country)][ip];
    address.ip = ip;
    // Keeps only the first non-empty place seen for an address; later reports never overwrite it.
    if (!address.place && visitor.place && !visitor.place->empty()) address.place = visitor.place;
    ++address.count;
  }
  for (auto& [code, addresses] : countries) {
    CountryPresence country{code, 0, {}};
    for (auto& [ip, address] : addresses) {
      country.count += address.count;
      country.addresses.push_back(std::move(address));
    }
    most_first(country.addresses, [](const AddressPresence& a) { return a.ip; });
    out.by_country.push_back(std::move(country));
  }
  most_first(out.by_country, [](const CountryPresence& c) { return c.country; });
  // The map walks the e-mails alphabetically, and most_first then reorders them by count.
  for (const auto& [email, count] : emails) out.by_email.push_back({email, count});
  most_first(out.by_email, [](const EmailPresence& e) { return e.email; });
  return out;
}

}  // namespace morvik::orders
