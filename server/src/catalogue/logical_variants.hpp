// Logical variants: the sellable unit of a subcategory, merging equivalent
// items of one or more suppliers (its members). Names, listing and pricing
// live on the variant; cost, priority (position 0 is the primary) and the
// lock against automatic merging live on the members. Merging goes by
// attributes the model reads from the titles, so renaming never breaks it.
//
// A variant's subcategory is its primary member's; every item of a
// subcategory that was never listed gets a variant of its own when the
// subcategory is read. Each change is one write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_gateway.hpp"
#include "store/database.hpp"

namespace morvik::catalogue {

enum class PricingMode { max, min, median, manual };
std::optional<PricingMode> pricing_mode_named(std::string_view name);
std::string_view pricing_mode_name(PricingMode mode);

// The cost basis, in cents, of a variant whose members cost `costs_cents`;
// none when there is nothing to price. Manual without a manual cost falls
// back to the highest cost (never sell below what a member may cost).
std::optional<std::int64_t> price_cost(PricingMode mode, std::vector<std::int64_t> costs_cents,
                                       std::optional<std::int64_t> manual_cents);

inline constexpr double kHighConfidence = 0.8;

// What the model is told; the items go in the user message, one
// "#id English title | Chinese title" a line.
extern const std::string_view kExtractAttrsPrompt;
extern const std::string_view kCondenseNamesPrompt;

struct Member {
  std::int64_t external_id = 0;
  std::string supplier_code, title, title_zh;
  std::int64_t cost_cents = 0;
  bool sold_out = false, enabled = true, locked = false;
  std::int64_t local_pool = 0, direct_stock = 0;
};

struct LogicalVariant {
  std::int64_t id = 0;
  bool enabled = true;
  std::string label_zh, label_en, desc_zh, desc_en;
  std::int64_t sort_order = 0;
  std::optional<std::string> sourcing_mode;  // none: the subcategory's
  PricingMode pricing_mode = PricingMode::max;
  std::optional<std::int64_t> manual_cost_cents, price_cost_cents, min_cost_cents, max_cost_cents;
  std::int64_t stock_pool = 0, stock_direct = 0;
  std::string status;  // "active" or "pending_review"
  std::optional<std::int64_t> target_lv_id;
  std::optional<double> confidence;
  std::vector<Member> members;  // primary first
};

// What a product bound to a logical variant sells: one unit named as the
// variant, priced on its cost basis, stocked with its enabled members'
// local pools and supplier stock. None while the variant is not sold
// (gone, disabled, awaiting review, without members or a cost basis).
struct SoldVariant {
  std::int64_t id = 0;
  std::string category, subcategory;  // the primary member's
  std::string label_zh, label_en;
  std::int64_t cost_cents = 0;
  std::string sourcing_mode;            // "pool" or "direct": its own, else the subcategory's
  std::optional<std::string> pool_key;  // the primary member's
  std::int64_t supplier_stock = 0, stock = 0;
};
std::optional<SoldVariant> sold_variant(store::Connection& c, std::int64_t lv_id);

enum class Segment { all, merged, single, pending };

struct ListQuery {
  std::string category, subcategory;
  std::int64_t page = 1, page_size = 20;
  Segment segment = Segment::all;
  std::optional<std::string> supplier_code, search;
};

struct ListPage {
  std::vector<LogicalVariant> items;
  std::int64_t total = 0;
  std::int64_t all = 0, merged = 0, single = 0, pending = 0;
  std::vector<std::pair<std::string, std::int64_t>> supplier_facets;
};

// What staff may change on one variant; absent fields stay as stored.
struct DisplayChange {
  std::optional<bool> enabled;
  std::optional<std::int64_t> sort_order;
  std::optional<std::string> label_zh, label_en, desc_zh, desc_en;
  std::optional<std::optional<std::int64_t>> manual_cost_cents;  // inner none: cleared
  std::optional<PricingMode> pricing_mode;
  std::optional<std::optional<std::string>> sourcing_mode;  // inner none: inherit
};

struct PendingItem {
  std::int64_t id = 0;
  std::string label_zh, label_en;
  std::vector<Member> members;
  std::optional<std::int64_t> target_lv_id;
  std::string target_label;
  double confidence = 0;
};

struct ExtractBatch {
  std::int64_t ok = 0, remaining = 0, processed = 0;
};

struct MergeGroup {
  std::string grouping_key, label;
  double confidence = 0;
  std::vector<Member> members;
};

struct ApplyGroup {
  std::string grouping_key;
  std::vector<std::int64_t> external_ids;
};

struct MoveCounts {
  std::int64_t items = 0, members = 0, variants = 0;
  bool operator==(const MoveCounts&) const = default;
};

enum class SuggestMode { attrs, label };

// Supplier goods as a sync left them, taken in as supplier items.
// AccsMarket goods keep the marketplace's item id (staff's stock refresh
// asks the marketplace by it); BuyAccs goods sit above this base.
inline constexpr std::int64_t kBuyAccsItemBase = 1'000'000'000;

struct Intake {
  std::int64_t added = 0, updated = 0, proposed = 0;  // proposed: to join an existing variant
};

class LogicalVariants {
 public:
  LogicalVariants(store::Database& db, ai::AiGateway& ai) : db_(db), ai_(ai) {}

  ListPage list(const ListQuery& query);
  void bulk_set_sourcing(std::string_view category, std::string_view subcategory,
                         std::optional<std::string> mode, const std::optional<std::string>& supplier_code);
  void bulk_set_display(std::string_view category, std::string_view subcategory, bool enabled,
                        const std::optional<std::string>& supplier_code);
  void set_display(std::int64_t id, const DisplayChange& change);
  void set_member_primary(std::int64_t external_id);
  void set_member_locked(std::int64_t external_id, bool locked);
  // Removing the last member removes the variant.
  void remove_member(std::int64_t external_id);

  std::vector<PendingItem> pending(std::string_view category, std::string_view subcategory);
  // Confirm: the merge takes effect (into the target when there is one) and
  // the variant is listed. Reject: a proposed merge into a target is
  // dropped (the variant stays on its own), an automatic merge of several
  // items is undone, a proposed new variant stays unlisted.
  void resolve_pending(std::int64_t lv_id, bool confirm, std::optional<std::int64_t> target_lv_id);

  // All members move with the variant; counts before and after must agree.
  // Answers the number of items moved.
  std::int64_t move_to_subcategory(std::int64_t lv_id, std::int64_t target_subcategory_id);

  // The next `limit` items of the subcategory without attributes.
  ExtractBatch extract_attributes(std::string_view category, std::string_view subcategory,
                                  std::int64_t limit);
  // Groups of two or more items from different variants that would merge.
  std::vector<MergeGroup> suggest(std::string_view category, std::string_view subcategory, SuggestMode mode);
  // The number of variants the groups formed.
  std::int64_t apply(std::string_view category, std::string_view subcategory,
                     const std::vector<ApplyGroup>& groups);

  // Goods a sync of `supplier_code` ("accsmarket" or "buyaccs") wrote,
  // by the supplier's ids. Known items take the new cost and stock (bound
  // products are repriced at once). New items filed under a subcategory of
  // the tree wait for review: proposed to join the variant whose attributes
  // they share, else to stand alone. Goods outside the tree are left out.
  Intake take_in(std::string_view supplier_code, const std::vector<std::int64_t>& supplier_ids);

  // Whole-database counts, for checking that a change lost nothing.
  MoveCounts counts();

 private:
  store::Database& db_;
  ai::AiGateway& ai_;
};

}  // namespace morvik::catalogue
