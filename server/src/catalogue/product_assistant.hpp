// The matching half of AI-assisted product creation: which supplier sources
// (a platform's subcategory with its items) fit what staff described, how
// sure that is, and what is already sold from them. Deterministic, from the
// catalogue alone; the model only writes texts around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::catalogue {

inline constexpr std::size_t kMaxCandidates = 8;

// The platform a product description names; the first fragment found decides.
std::optional<std::string> guess_platform(std::string_view text);

struct CandidateSupplier {
  std::int64_t id = 0;
  std::string name, code;
};

struct SourceCandidate {
  std::int64_t idx = 0;
  std::string category, subcategory;
  std::optional<std::string> label_zh, label_en;
  std::string confidence;  // "high", "mid", "low"
  std::vector<CandidateSupplier> suppliers;
  std::optional<std::string> existing_title;
  std::int64_t variant_count = 0, stock = 0;
  double cost_min = 0, cost_max = 0;  // USD
  std::string reason;
};

std::vector<SourceCandidate> match_sources(store::Database& db, std::string_view intent);

}  // namespace morvik::catalogue
