// Short variant names for supplier items, in four languages. The model
// proposes them slice by slice (one platform at a time, a few items per
// slice); proposals are drafts until staff promote them, and a promotion
// writes the four live names and the storefront's variant labels in one
// transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::catalogue {

inline constexpr std::int64_t kCondenseSliceSize = 20;

// Where a run stands: the group (platform) index and the offset within it.
struct CondenseCursor {
  std::int64_t group = 0, offset = 0;
};

struct CondenseRow {
  std::string external_id;  // "a-" + supplier item id
  std::string group;        // the platform
  std::string orig_zh;
  std::optional<std::string> orig_en;
  std::optional<std::string> live_zh, live_en, live_ja, live_ko;
  std::optional<std::string> draft_zh, draft_en, draft_ja, draft_ko;
};

struct CondenseSlice {
  std::string group;
  std::vector<CondenseRow> rows;
  std::optional<CondenseCursor> next;  // none: this was the last slice
  std::int64_t remaining = 0;          // rows after this slice
};

struct CondenseNames {
  std::string external_id;
  std::string zh, en, ja, ko;
};

class LabelCondenser {
 public:
  explicit LabelCondenser(store::Database& db) : db_(db) {}

  // The groups in order, for the plan.
  std::vector<std::string> groups(bool missing_only) const;
  // The slice at `cursor`; "missing" leaves out items that have a live name.
  CondenseSlice slice(CondenseCursor cursor, bool missing_only) const;
  std::vector<CondenseRow> drafts() const;

  // Saves drafts; returns how many rows.
  std::int64_t save_drafts(const std::vector<CondenseNames>& names);
  // Makes the names live, drafts cleared, storefront labels updated: all or nothing.
  std::int64_t promote(const std::vector<CondenseNames>& names);
  std::int64_t promote_all_drafts();

 private:
  store::Database& db_;
};

}  // namespace morvik::catalogue
