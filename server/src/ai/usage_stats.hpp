// What the AI costs, computed in SQL from the gateway's usage records. Days
// and hours are those of Asia/Shanghai (UTC+8 all year), the shop's clock.
// Results are JSON in the console's shape.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "store/database.hpp"

namespace morvik::ai {

class UsageStats {
 public:
  explicit UsageStats(store::Database& db) : db_(db) {}

  // Totals, cost per currency (all time and today), per provider, per
  // source and per country.
  nlohmann::json overview(std::int64_t now_ms) const;
  // Calls per day of the month; per hour (and per hour and source) for the
  // 31 days before now, as "MM/DD HH".
  nlohmann::json calendar(int year, int month, std::int64_t now_ms) const;
  // One day, "YYYY-MM-DD".
  nlohmann::json day(std::string_view date) const;
  // Newest first.
  nlohmann::json history(std::int64_t page, std::int64_t limit) const;
  // The messages of one call; null when there is no such call.
  nlohmann::json detail(std::int64_t id) const;

 private:
  store::Database& db_;
};

// The Shanghai day of a moment, "YYYY-MM-DD".
std::string shanghai_day(std::int64_t ms);

}  // namespace morvik::ai
