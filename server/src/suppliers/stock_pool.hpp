// Adding credentials to a pool without ever adding one twice: a line already
// in a pool (sold or not, this one or another) is counted as a duplicate and
// left out, and so is a line repeated within the same batch.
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

// A pool key names one pool of credentials. What a supplier sells under its
// own reference stocks the pool "<supplier code>/<reference>", unless a
// supplier item (a logical variant's member) stands for that reference:
// then its pool, so the variant sells what was bought.
std::string supplier_pool_key(std::string_view supplier_code, std::string_view supplier_ref);
std::string member_pool(store::Connection& connection, std::string_view supplier_code,
                        std::string_view supplier_ref);

// One line a supplier delivered for one of its purchases.
struct DeliveredLine {
  std::string_view supplier_code;
  std::int64_t order_id = 0;  // the supplier purchase (its table's row id)
  std::int64_t line_no = 0;
  std::string_view pool_key, line;
  std::optional<std::string> item_ref, partner_id;
};
enum class LineOutcome { added, already_in_pool, seen_before };
// Records the line once per (supplier, purchase, line number) and adds it
// to the pool unless it is there already. Call inside Database::write.
LineOutcome deliver_line(store::Connection& transaction, const DeliveredLine& line);

// The pool a staff paste goes to: a pool-sold variant's, or a BuyAccs item's.
// None when there is no such variant or item (or the variant is sold direct).
std::optional<std::string> pool_of(store::Connection& connection, std::string_view target, std::int64_t id);

}  // namespace morvik::suppliers
