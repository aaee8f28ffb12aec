// One HTTP request to an outside service with the reply's status and body,
// for clients that speak plain JSON over GET and POST. Headers may carry a
// key or token, so neither they nor the URL ever appear in an error.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::outside {

class ExchangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Exchange {
  long status = 0;
  std::string body;
};

inline constexpr std::size_t kDefaultReplyLimit = 1024 * 1024;

// `body` set: a POST with a JSON body. Throws ExchangeError when the service
// cannot be reached, times out or answers more than `reply_limit` bytes.
Exchange exchange(const std::string& url, const std::vector<std::string>& headers,
                  const std::optional<std::string>& body, std::chrono::milliseconds timeout,
                  std::size_t reply_limit = kDefaultReplyLimit);

}  // namespace morvik::outside
