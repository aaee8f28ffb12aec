// Requests a client may send again (purchases, order and recharge
// creation) carry a key the client makes once per attempt. The first answer
// of a key is kept for a day with a hash of its request: the same request
// again gets that answer and changes nothing; another request under the same
// key is refused.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

#include "store/database.hpp"

namespace morvik::store {

class IdempotencyStore {
 public:
  static constexpr std::int64_t kKeepMs = 24LL * 3600 * 1000;

  explicit IdempotencyStore(Database& db) : db_(db) {}

  // Runs `first` once per (scope, key); an empty key runs it every time.
  // Only answers (not refusals) are kept, so a refused attempt may be
  // repeated. Throws shop::Refusal (invalid) for a malformed key and
  // (conflict) for a key already used with another request, or one whose
  // first request was cut off by a crash (its outcome is unknown).
  nlohmann::json once(std::string_view scope, std::string_view key, const nlohmann::json& request,
                      const std::function<nlohmann::json()>& first) const;

 private:
  Database& db_;
  // Repeats of one key wait for the first to finish instead of running beside it.
  mutable std::array<std::mutex, 32> stripes_;
};

}  // namespace morvik::store
