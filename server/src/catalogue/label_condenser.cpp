/*
 * Lists supplier items by platform group with their variant names, pages them in slices for
 * naming, stores proposed names as drafts and makes names live. groups_of and rows_of apply the
 * same filter (active items, and with missing_only only those without a live Chinese name), so the
 * group index and offset in a cursor refer to the same lists the plan was built from. External ids
 * are "a-" followed by the supplier item id. Every write runs in one db_.write transaction, and
 * both promotions rebuild the storefront products inside it, so names and labels change together.
 */
#include "catalogue/label_condenser.hpp"

#include "catalogue/product_admin.hpp"
#include "shop/refusal.hpp"

namespace morvik::catalogue {

using shop::Reason;
using shop::Refusal;
using store::Connection;

namespace {

// ?2 = 0 switches the missing-only filter off; ordering by id keeps offsets stable between calls
// as long as no name in the group goes live.
constexpr const char* kRowsSql =
    "SELECT 'a-' || i.id, i.category, i.title, i.title_en, n.live_zh, n.live_en, n.live_ja, n.live_ko, "
    "n.draft_zh, n.draft_en, n.draft_ja, n.draft_ko FROM supplier_items i "
    "LEFT JOIN variant_names n ON n.external_id = 'a-' || i.id "
    "WHERE i.active = 1 AND i.category = ?1 AND (?2 = 0 OR n.live_zh IS NULL) ORDER BY i.id";

// Column order must match CondenseRow's fields; both kRowsSql and the drafts query select in this
// order.
CondenseRow read_row(const store::Statement& stmt) {
  return {stmt.text(0),          stmt.text(1),          stmt.text(2),           stmt.optional_text(3),
          stmt.optional_text(4), stmt.optional_text(5), stmt.optional_text(6),  stmt.optional_text(7),
          stmt.optional_text(8), stmt.optional_text(9), stmt.optional_text(10), stmt.optional_text(11)};
}

// Items without a category never form a group, so slices never reach them, although drafts() still
// lists their names under an empty group.
std::vector<std::string> groups_of(Connection& c, bool missing_only) {
  auto stmt = c.prepare(
      "SELECT DISTINCT i.category FROM supplier_items i LEFT JOIN variant_names n ON n.external_id = 'a-' || "
      "i.id "
      "WHERE i.active = 1 AND i.category IS NOT NULL AND (?1 = 0 OR n.live_zh IS NULL) ORDER BY i.category");
  stmt.bind(1, missing_only ? 1 : 0);
  std::vector<std::string> list;
  while (stmt.step()) list.push_back(stmt.text(0));
  return list;
}

std::vector<CondenseRow> rows_of(Connection& c, const std::string& group, bool missing_only) {
  auto stmt = c.prepare(kRowsSql);
  stmt.bind(1, group).bind(2, missing_only ? 1 : 0);
  std::vector<CondenseRow> rows;
  while (stmt.step()) rows.push_back(read_row(stmt));
  return rows;
}

// Takes the external id as text: "a-12" matches item 12 and any other form is refused. Inactive
// items pass. A refusal inside a write aborts the whole batch.
void require_item(Connection& c, const std::string& external_id) {
  auto stmt = c.prepare("SELECT 1 FROM supplier_items WHERE 'a-' || id = ?1");
  stmt.bind(1, external_id);
  if (!stmt.step()) throw Refusal(Reason::not_found, "款式 " + external_id + " 不存在");
}

}  // namespace

std::vector<std::string> LabelCondenser::groups(bool missing_only) const {
  return db_.read([&](Connection& c) { return groups_of(c, missing_only); });
}

// When the offset is past the end of its group (names went live meanwhile), the walk moves to the
// next group at offset 0. A cursor past every group yields an empty slice with no next and nothing
// remaining.
CondenseSlice LabelCondenser::slice(CondenseCursor cursor, bool missing_only) const {
  return db_.read([&](Connection& c) {
    CondenseSlice out;
    auto groups = groups_of(c, missing_only);
    // "missing" shrinks as names go live, so positions are counted among the rows still missing.
    std::int64_t g = cursor.group, o = cursor.offset;
    while (g < static_cast<std::int64_t>(groups.size())) {
      auto rows = rows_of(c, groups[static_cast<std::size_t>(g)], missing_only);
      if (o < static_cast<std::int64_t>(rows.size())) {
        out.group = groups[static_cast<std::size_t>(g)];
        // With 45 rows and offset 20 this takes rows 20 to 39 and the next cursor is {g, 40}; from
        // offset 40 it takes 40 to 44 and the next cursor is {g + 1, 0}.
        auto end = std::min<std::int64_t>(o + kCondenseSliceSize, static_cast<std::int64_t>(rows.size()));
        for (auto i = o; i < end; ++i) out.rows.push_back(rows[static_cast<std::size_t>(i)]);
        out.remaining = static_cast<std::int64_t>(rows.size()) - end;
        // Later groups are read in full just to count them, so every slice re-reads the rest of
        // the plan.
        for (auto later = g + 1; later < static_cast<std::int64_t>(groups.size()); ++later)
          out.remaining += static_cast<std::int64_t>(
              rows_of(c, groups[static_cast<std::size_t>(later)], missing_only).size());
        if (end < static_cast<std::int64_t>(rows.size()))
          out.next = CondenseCursor{g, end};
        else if (g + 1 < static_cast<std::int64_t>(groups.size()))
          out.next = CondenseCursor{g + 1, 0};
        return out;
      }
      ++g;
      o = 0;
    }
    return out;
  });
}

// Lists every name with a draft in any language, including names whose supplier item is gone;
// those fall back to the external id as title and an empty group.
std::vector<CondenseRow> LabelCondenser::drafts() const {
  return db_.read([](Connection& c) {
    auto stmt = c.prepare(
        "SELECT n.external_id, COALESCE(i.category, ''), COALESCE(i.title, n.external_id), i.title_en, "
        "n.live_zh, "
        "n.live_en, n.live_ja, n.live_ko, n.draft_zh, n.draft_en, n.draft_ja, n.draft_ko FROM variant_names "
        "n "
        "LEFT JOIN supplier_items i ON 'a-' || i.id = n.external_id WHERE n.draft_zh IS NOT NULL OR "
        "n.draft_en IS NOT NULL OR n.draft_ja IS NOT NULL OR n.draft_ko IS NOT NULL ORDER BY n.external_id");
    std::vector<CondenseRow> rows;
    while (stmt.step()) rows.push_back(read_row(stmt));
    return rows;
  });
}

// NULLIF turns an empty language into NULL, so a blank field clears that draft. Live names are
// never touched. The count is of entries given, so a duplicated id counts twice.
std::int64_t LabelCondenser::save_drafts(const std::vector<CondenseNames>& names) {
  return db_.write([&](Connection& c) -> std::int64_t {
    for (const auto& n : names) {
      require_item(c, n.external_id);
      auto upsert = c.prepare(
          "INSERT INTO variant_names (external_id, draft_zh, draft_en, draft_ja, draft_ko, updated_at) "
          "VALUES (?1, NULLIF(?2, ''), NULLIF(?3, ''), NULLIF(?4, ''), NULLIF(?5, ''), ?6) "
          "ON CONFLICT (external_id) DO UPDATE SET draft_zh = excluded.draft_zh, draft_en = "
          "excluded.draft_en, "
          "draft_ja = excluded.draft_ja, draft_ko = excluded.draft_ko, updated_at = excluded.updated_at");
      upsert.bind(1, n.external_id).bind(2, n.zh).bind(3, n.en).bind(4, n.ja).bind(5, n.ko);
      upsert.bind(6, store::now_ms()).run();
    }
    return static_cast<std::int64_t>(names.size());
  });
}

// All four languages are checked before the transaction opens, so an incomplete entry refuses the
// batch without a write.
std::int64_t LabelCondenser::promote(const std::vector<CondenseNames>& names) {
  for (const auto& n : names)
    if (n.zh.empty() || n.en.empty() || n.ja.empty() || n.ko.empty())
      throw Refusal(Reason::invalid, "款式 " + n.external_id + " 的四种语言名称不能为空");
  return db_.write([&](Connection& c) -> std::int64_t {
    for (const auto& n : names) {
      require_item(c, n.external_id);
      // Promoting clears every draft language of the row, even if the draft held other text.
      auto upsert = c.prepare(
          "INSERT INTO variant_names (external_id, live_zh, live_en, live_ja, live_ko, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (external_id) DO UPDATE SET live_zh = "
          "excluded.live_zh, "
          "live_en = excluded.live_en, live_ja = excluded.live_ja, live_ko = excluded.live_ko, draft_zh = "
          "NULL, "
          "draft_en = NULL, draft_ja = NULL, draft_ko = NULL, updated_at = excluded.updated_at");
      upsert.bind(1, n.external_id).bind(2, n.zh).bind(3, n.en).bind(4, n.ja).bind(5, n.ko);
      upsert.bind(6, store::now_ms()).run();
    }
    rebuild_bound_products(c);
    return static_cast<std::int64_t>(names.size());
  });
}

// Unlike promote, a partial draft is allowed here; the returned count is the number of name rows
// updated.
std::int64_t LabelCondenser::promote_all_drafts() {
  return db_.write([](Connection& c) -> std::int64_t {
    // A draft fills in only the languages it has; the others keep their live name.
    auto update = c.prepare(
        "UPDATE variant_names SET live_zh = COALESCE(draft_zh, live_zh), live_en = COALESCE(draft_en, "
        "live_en), "
        "live_ja = COALESCE(draft_ja, live_ja), live_ko = COALESCE(draft_ko, live_ko), draft_zh = NULL, "
        "draft_en = NULL, draft_ja = NULL, draft_ko = NULL, updated_at = ?1 WHERE draft_zh IS NOT NULL OR "
        "draft_en IS NOT NULL OR draft_ja IS NOT NULL OR draft_ko IS NOT NULL");
    update.bind(1, store::now_ms()).run();
    // Read before rebuild_bound_products, so the count is that of the UPDATE alone.
    std::int64_t count = c.changes();
    rebuild_bound_products(c);
    return count;
  });
}

}  // namespace morvik::catalogue
