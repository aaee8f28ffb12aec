#include "suppliers/stock_pool.hpp"

#include <set>

namespace morvik::suppliers {

namespace {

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
  auto known = c.prepare("SELECT 1 FROM credentials WHERE pool_key = ?1 AND secret = ?2 LIMIT 1");
  known.bind(1, pool_key).bind(2, line);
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
    if (add_to_pool(c, pool_key, line))
      ++result.added;
    else
      ++result.duplicates;
  }
  return result;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.emplace_back(trimmed(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> pool_of(store::Connection& c, std::string_view target, std::int64_t id) {
  if (target == "variant") {
    auto row = c.prepare("SELECT pool_key FROM product_variants WHERE id = ?1 AND sourcing_mode = 'pool'");
    row.bind(1, id);
    if (row.step()) return row.optional_text(0);
  } else if (target == "buyaccs") {
    auto row = c.prepare("SELECT pool_key FROM buyaccs_items WHERE id = ?1");
    row.bind(1, id);
    if (row.step()) return row.text(0);
  }
  return std::nullopt;
}

}  // namespace morvik::suppliers
