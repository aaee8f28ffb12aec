// Fetches a link staff gave (a skill to import): http(s) only, with a size
// and time limit. Unless allowed, the host must resolve to public addresses
// only - every address it resolves to is checked, the connection goes to the
// checked one, and each redirect is checked the same way - so a link cannot
// reach the service's own machine or network.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvik::outside::web {

struct LinkLimits {
  std::size_t max_bytes = 8 << 20;
  std::chrono::milliseconds timeout{15000};
  int max_redirects = 3;
  bool allow_private = false;  // loopback and private networks too
};

struct FetchedLink {
  std::string url;  // after redirects
  std::string content_type;
  std::string body;
};

// Throws shop::Refusal with a message for staff.
FetchedLink fetch_link(std::string_view url, const LinkLimits& limits);

// A numeric IPv4 or IPv6 address on the public internet: not loopback,
// private, link-local, shared, multicast, reserved or unspecified.
bool is_public_address(std::string_view address);

}  // namespace morvik::outside::web
