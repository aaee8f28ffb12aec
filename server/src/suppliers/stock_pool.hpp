// Adding credentials to a pool without ever adding one twice: a line already
// in the pool (sold or not) is counted as a duplicate and left out, and so is
// a line repeated within the same batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::suppliers {

struct PoolAddition {
  std::int64_t added = 0;
  std::int64_t duplicates = 0;
  std::int64_t blank = 0;
};

// The credential's id when it was added, none when it was already in the
// pool. Call inside Database::write.
std::optional<std::int64_t> add_to_pool(store::Connection& transaction, std::string_view pool_key,
                                        std::string_view line);

// Pasted text, one credential a line (trimmed; blank lines skipped).
PoolAddition add_lines_to_pool(store::Connection& transaction, std::string_view pool_key,
                               const std::vector<std::string>& lines);

// Splits pasted text into lines, trimmed.
std::vector<std::string> split_lines(std::string_view text);

// The pool a staff paste goes to: a pool-sold variant's, or a BuyAccs item's.
// None when there is no such variant or item (or the variant is sold direct).
std::optional<std::string> pool_of(store::Connection& connection, std::string_view target, std::int64_t id);

}  // namespace morvik::suppliers
