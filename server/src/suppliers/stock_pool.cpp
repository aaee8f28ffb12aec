/*
 * Adds credential lines to pools while keeping each secret stored at most once across all pools,
 * and works out which pool a supplier item, variant or delivery feeds. add_to_pool is the single
 * check-and-insert that both add_lines_to_pool and deliver_line go through. deliver_line also
 * records each supplier line once, so a repeated delivery is recognised before the pool is
 * touched. Pool keys come from supplier_items.pool_key when set, else from supplier_pool_key.
 */
#include "suppliers/stock_pool.hpp"

#include <set>

namespace morvik::suppliers {

namespace {

// Strips spaces, tabs and carriage returns at both ends, but not newlines: "  abc\r" becomes
// "abc".
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::int64_t> add_to_pool(store::Connection& c, std::string_view pool_key,
                                        std::string_view line) {
  // Known in any pool: the same account sold under two variants is sold twice.
  auto known = c.prepare("SELECT 1 FROM credentials WHERE secret = ?1 LIMIT 1");
  known.bind(1, line);
  // A secret found anywhere, sold or not, gives none and inserts nothing.
  if (known.step()) return std::nullopt;
  c.prepare("INSERT INTO credentials (pool_key, secret, created_at) VALUES (?1, ?2, ?3)")
      .bind(1, pool_key)
      .bind(2, line)
      .bind(3, store::now_ms())
      .run();
  return c.last_insert_id();
}

PoolAddition add_lines_to_pool(store::Connection& c, std::string_view pool_key,
                               const std::vector<std::string>& lines) {
  PoolAddition result;
  for (const auto& raw : lines) {
    std::string_view line = trimmed(raw);
    if (line.empty()) {
      ++result.blank;
      continue;
    }
    // A line repeated in the batch is caught by the lookup once its first copy is inserted: ["x",
    // " x ", ""] gives added 1, duplicates 1, blank 1.
    if (add_to_pool(c, pool_key, line))
      ++result.added;
    else
      ++result.duplicates;
  }
  return result;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  // A trailing newline adds no empty line, since the loop stops once text is empty; "a\n\nb" gives
  // "a", "", "b".
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.emplace_back(trimmed(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string supplier_pool_key(std::string_view supplier_code, std::string_view supplier_ref) {
  // Supplier "buyaccs" with reference "42" gives "buyaccs/42".
  return std::string(supplier_code) + "/" + std::string(supplier_ref);
}

std::string member_pool(store::Connection& c, std::string_view supplier_code, std::string_view supplier_ref) {
  auto row = c.prepare("SELECT pool_key FROM supplier_items WHERE supplier_code = ?1 AND supplier_ref = ?2");
  row.bind(1, supplier_code).bind(2, supplier_ref);
  // A matching supplier item with a non-empty pool_key wins; otherwise the supplier's own key is
  // built.
  if (row.step() && !row.text(0).empty()) return row.text(0);
  return supplier_pool_key(supplier_code, supplier_ref);
}

LineOutcome deliver_line(store::Connection& c, const DeliveredLine& line) {
  c.prepare(
       "INSERT OR IGNORE INTO supplier_delivered_lines (supplier_code, order_id, line_no, credential_id, "
       "item_ref, partner_id, created_at) VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6)")
      .bind(1, line.supplier_code)
      .bind(2, line.order_id)
      .bind(3, line.line_no)
      .bind(4, line.item_ref)
      .bind(5, line.partner_id)
      .bind(6, store::now_ms())
      .run();
  // An ignored insert means this supplier, purchase and line number were already recorded, so a
  // redelivered line is not added again.
  if (c.changes() == 0) return LineOutcome::seen_before;
  auto credential = add_to_pool(c, line.pool_key, line.line);
  // The line stays recorded with credential_id NULL when the secret already sits in some pool.
  if (!credential) return LineOutcome::already_in_pool;
  c.prepare(
       "UPDATE supplier_delivered_lines SET credential_id = ?4 WHERE supplier_code = ?1 AND order_id = ?2 "
       "AND line_no = ?3")
      .bind(1, line.supplier_code)
      .bind(2, line.order_id)
      .bind(3, line.line_no)
      .bind(4, *credential)
      .run();
  return LineOutcome::added;
}

std::optional<std::string> pool_of(store::Connection& c, std::string_view target, std::int64_t id) {
  if (target == "variant") {
    // A variant made of a supplier item stocks that item's pool (one of its
    // logical variant's); the shop's own pool variants, their own.
    auto row = c.prepare(
        "SELECT CASE WHEN v.external_id GLOB 'a-[0-9]*' THEN (SELECT i.pool_key FROM supplier_items i WHERE "
        "'a-' || i.id = v.external_id) WHEN v.sourcing_mode = 'pool' THEN v.pool_key END FROM "
        "product_variants v "
        "WHERE v.id = ?1");
    row.bind(1, id);
    if (row.step()) return row.optional_text(0);
  } else if (target == "buyaccs") {
    auto row = c.prepare("SELECT external_id FROM buyaccs_items WHERE id = ?1");
    row.bind(1, id);
    // BuyAccs items use their external id as the supplier reference.
    if (row.step()) return member_pool(c, "buyaccs", std::to_string(row.integer(0)));
  }
  // Unknown targets and missing rows give none.
  return std::nullopt;
}

}  // namespace morvik::suppliers
