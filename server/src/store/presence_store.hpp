// The last presence report of each visitor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

struct PresenceReport {
  std::string visitor_id;
  std::optional<std::string> email;
  std::string path;
  std::optional<double> lat, lng;
  std::optional<std::string> geo_country, place;
  std::optional<std::string> ip = {};  // the peer's address as the service saw it
};

struct PresenceRecord : PresenceReport {
  std::int64_t last_seen_at = 0;
};

class PresenceStore {
 public:
  // Reports older than this are dropped, so the table stays bounded.
  static constexpr std::int64_t kRetentionMs = 30LL * 24 * 3600 * 1000;

  explicit PresenceStore(Database& db) : db_(db) {}

  // Keeps a known position when a later report has none.
  void record(const PresenceReport& report, std::int64_t now);
  std::optional<PresenceRecord> find(const std::string& visitor_id) const;
  // The visitors who reported at or after `since`, most recent first.
  std::vector<PresenceRecord> seen_since(std::int64_t since) const;

 private:
  Database& db_;
  std::int64_t last_prune_ = 0;
};

}  // namespace morvik::store
