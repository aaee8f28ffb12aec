// Our client of news feeds (RSS 2.0, RSS 1.0 and Atom) for the pet's idle
// thoughts. Feed addresses are typed by staff, so a fetch goes only to
// http(s) addresses whose every resolved address is public (unless the
// policy allows private ones), pinned to the checked addresses, with size,
// time and redirect limits. A broken feed is a report, never an exception.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::outside::feeds {

struct FeedItem {
  std::string title;
  std::string link;
};

struct Feed {
  std::string title;
  std::vector<FeedItem> items;
};

struct FeedPolicy {
  bool allow_private = false;  // loopback, private and link-local addresses
  std::size_t max_bytes = 1024 * 1024;
  std::chrono::milliseconds timeout{8000};
  int max_redirects = 3;
  std::size_t max_items = 20;
};

struct FeedReport {
  std::string url;
  bool ok = false;
  Feed feed;
  std::string error;  // why it failed, for staff
};

class FeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a feed document; throws FeedError when it is not well-formed XML or
// not a feed. Entities are not expanded and nothing is loaded from the network.
Feed parse_feed(std::string_view xml, std::size_t max_items = 20);

// An http(s) address with a host; what a feed line must be.
bool is_feed_url(std::string_view url);

// True for addresses on the public internet (IPv4 or IPv6, in text).
bool is_public_address(std::string_view address);

FeedReport fetch_feed(const std::string& url, const FeedPolicy& policy);

}  // namespace morvik::outside::feeds
