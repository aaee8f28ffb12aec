// The catalogue tree as staff shape it: categories and subcategories, their
// supplier links, content overrides, order rules, and the moves that
// restructure the tree. Each operation is one write transaction; a move
// counts the tree before and after and rolls back rather than lose or
// duplicate anything. Every refusal is a shop::Refusal in the console's
// wording.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/category_store.hpp"
#include "store/database.hpp"
#include "store/settings_store.hpp"

namespace morvik::catalogue {

// The limits of what staff may type.
inline constexpr std::size_t kMaxCodeLength = 64;
inline constexpr std::size_t kMaxLabelLength = 120;
inline constexpr std::size_t kMaxIconLength = 64;
inline constexpr std::int64_t kMaxSortOrder = 1'000'000;
inline constexpr std::int64_t kMaxRestock = 1'000'000;
inline constexpr std::int64_t kMaxOrderRule = 100'000;
inline constexpr std::size_t kMaxSegments = 200;
inline constexpr std::size_t kMaxSegmentText = 20'000;

// A category code: letters, digits, "-" and "_" (it ends up in addresses).
bool is_category_code(std::string_view code);
// A subcategory code names the supplier's own subcategory ("Aged", "AI
// accounts"): any printable text without ":", which separates the two codes
// of an order rule.
bool is_subcategory_code(std::string_view code);
// A BuyAccs category reference: "19:1" or "70".
bool is_buyaccs_reference(std::string_view reference);
// A content override map, checked and rewritten as compact JSON text;
// throws a Refusal when it is no map of segment id to {zh, en, ja?, ko?}.
std::string checked_overrides(const nlohmann::json& overrides);

struct CategoryFields {
  std::optional<std::int64_t> id;  // none: create
  std::string code;
  store::LocalisedText label;  // ja / ko absent: keep what is stored
  std::string icon;
  std::int64_t sort_order = 0;
  bool enabled = true;
};

struct SubcategoryFields {
  std::optional<std::int64_t> id;
  std::int64_t category_id = 0;
  std::string code;
  store::LocalisedText label;
  std::optional<std::string> icon;
  std::int64_t sort_order = 0;
  bool enabled = true;
  bool auto_restock = false;
  std::int64_t restock_threshold = 0, restock_qty = 0;
  store::SourcingMode sourcing_mode = store::SourcingMode::Pool;
};

enum class MergeMode { collapse, preserve };

struct MergeResult {
  std::int64_t moved_subs = 0, moved_products = 0;
  std::vector<store::SupplierLink> dropped_links;
};

struct PlanGroup {
  std::string code, label_zh, label_en;
  std::vector<std::int64_t> external_ids;
};

struct PromoteResult {
  std::int64_t moved_products = 0, category_id = 0;
};

struct MoveResult {
  std::int64_t moved_products = 0;
  bool renamed = false;
  std::string new_code;
};

struct OrderRule {
  std::int64_t min = 1, step = 1;
};

// The direct-mode switches and alert windows.
struct DirectOpsConfig {
  bool direct_mode_enabled = false;
  bool health_cron_enabled = true;
  double low_balance_threshold_usd = 20;
  std::int64_t alert_cooldown_ms = 3'600'000;
  std::int64_t select_block_grace_ms = 600'000;
};
inline constexpr double kMaxLowBalanceUsd = 100'000;
inline constexpr std::int64_t kMaxWindowMs = 86'400'000;

// A supplier item filed under a subcategory.
struct SubcategoryItem {
  std::int64_t id = 0;
  std::string title;
};

class CategoryTree {
 public:
  CategoryTree(store::Database& db, store::SettingsStore& settings) : db_(db), settings_(settings) {}

  std::vector<store::TreeCategory> tree() const;
  std::vector<store::SupplierRecord> suppliers() const;
  // The subcategory's supplier items, by id; not found when it is gone.
  std::vector<SubcategoryItem> subcategory_items(std::int64_t subcategory_id) const;

  std::int64_t upsert_category(const CategoryFields& fields);
  void remove_category(std::int64_t id);
  // Listed ids first, in that order; categories added meanwhile follow.
  void reorder_categories(const std::vector<std::int64_t>& ids);
  void set_category_content(std::int64_t id, const nlohmann::json& overrides);
  // The base segments of the category's product: a JSON list of {id, zh, en}.
  nlohmann::json base_segments(std::string_view category_code) const;

  std::int64_t upsert_subcategory(const SubcategoryFields& fields);
  void remove_subcategory(std::int64_t id);
  void reorder_subcategories(std::int64_t category_id, const std::vector<std::int64_t>& ids);
  void set_subcategory_content(std::int64_t id, const nlohmann::json& overrides);

  void set_supplier_link(std::int64_t subcategory_id, std::int64_t supplier_id,
                         std::optional<std::string> external_cat_id, bool enabled);
  void remove_supplier_link(std::int64_t id);

  MergeResult merge_category_into(std::int64_t source_id, std::int64_t target_id, MergeMode mode);
  PromoteResult promote_subcategory(std::int64_t subcategory_id, const std::string& code,
                                    const std::string& label_zh, const std::string& label_en,
                                    const std::vector<PlanGroup>& plan);
  MoveResult move_subcategory(std::int64_t subcategory_id, std::int64_t target_category_id);
  // A supplier item (by its id) into another subcategory.
  void move_item(std::int64_t external_id, std::int64_t target_subcategory_id);

  // Keyed "category:subcategory"; only subcategories with a restriction.
  std::vector<std::pair<std::string, OrderRule>> order_rules() const;
  void set_order_rule(std::string_view category_code, std::string_view subcategory_code, OrderRule rule);

  DirectOpsConfig direct_ops() const;
  void set_direct_ops(const DirectOpsConfig& config);

 private:
  store::Database& db_;
  store::SettingsStore& settings_;
};

}  // namespace morvik::catalogue
