// The category tree as staff edit it: categories, their subcategories, the
// supplier links of each subcategory, and the suppliers. Every function
// works on the caller's connection, so that a move made of many statements
// runs inside one write transaction (Database::write) and rolls back whole.
//
// Items follow the tree by code: an own product names its category
// (products.category), a product type its subcategory by key, a supplier
// item both (supplier_items.category, .subcategory). Moves rewrite those
// codes in the same transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/catalogue_store.hpp"
#include "store/database.hpp"

namespace morvik::store {

struct SupplierRecord {
  std::int64_t id = 0;
  std::string code, name;
};

struct SupplierLink {
  std::int64_t id = 0;
  std::int64_t subcategory_id = 0;
  std::int64_t supplier_id = 0;
  std::optional<std::string> external_cat_id;
  bool enabled = true;
};

struct TreeSubcategory {
  std::int64_t id = 0;
  std::int64_t category_id = 0;
  std::string code;
  LocalisedText label;
  std::optional<std::string> icon;  // none: the category's
  std::int64_t sort_order = 0;
  bool enabled = true;
  bool auto_restock = false;
  std::int64_t restock_threshold = 0, restock_qty = 0;
  SourcingMode sourcing_mode = SourcingMode::Pool;
  std::int64_t min_order_qty = 1, order_step = 1;
  std::string content_override = "{}";  // JSON text
  std::vector<SupplierLink> links;
};

struct TreeCategory {
  std::int64_t id = 0;
  std::string code;
  LocalisedText label;
  std::string icon;
  std::int64_t sort_order = 0;
  bool enabled = true;
  std::string content_override = "{}";
  std::vector<TreeSubcategory> subcategories;
};

// How many things hang in the tree; a move must leave items and products
// as they were and links fewer only by what it reports as dropped.
struct TreeCounts {
  std::int64_t categories = 0, subcategories = 0, links = 0, products = 0, supplier_items = 0;
  bool operator==(const TreeCounts&) const = default;
};

class CategoryStore {
 public:
  // --- reading ---
  static std::vector<TreeCategory> tree(Connection& c);
  static std::optional<TreeCategory> category(Connection& c, std::int64_t id);  // with subcategories
  static std::optional<std::int64_t> category_id_by_code(Connection& c, std::string_view code);
  static std::optional<TreeSubcategory> subcategory(Connection& c, std::int64_t id);  // with links
  static std::optional<std::int64_t> subcategory_id_by_code(Connection& c, std::int64_t category_id,
                                                            std::string_view code);
  static std::vector<SupplierRecord> suppliers(Connection& c);
  static bool supplier_exists(Connection& c, std::int64_t id);
  static std::optional<SupplierLink> link(Connection& c, std::int64_t id);
  static TreeCounts counts(Connection& c);
  // Own products of a category and supplier items of a subcategory.
  static std::int64_t products_in(Connection& c, std::string_view category_code);
  static std::int64_t items_in(Connection& c, std::string_view category_code, std::string_view sub_code);
  // The base description segments of the category's first product that has
  // them (JSON list text), if any.
  static std::optional<std::string> base_segments(Connection& c, std::string_view category_code);

  // --- writing (inside Database::write) ---
  static std::int64_t insert_category(Connection& c, const TreeCategory& category);
  // Renaming the code carries the category's products and items along.
  static void update_category(Connection& c, const TreeCategory& category, std::string_view old_code);
  static void delete_category(Connection& c, std::int64_t id);  // subcategories and links go too
  static void set_category_order(Connection& c, std::int64_t id, std::int64_t sort_order);
  static void set_category_content(Connection& c, std::int64_t id, std::string_view overrides);
  static std::int64_t max_category_order(Connection& c);

  static std::int64_t insert_subcategory(Connection& c, const TreeSubcategory& sub);
  // Every field but links; a new code or category carries the items along.
  static void update_subcategory(Connection& c, const TreeSubcategory& sub,
                                 std::string_view old_category_code, std::string_view old_code);
  static void delete_subcategory(Connection& c, std::int64_t id);
  static void set_subcategory_order(Connection& c, std::int64_t id, std::int64_t sort_order);
  static void set_subcategory_content(Connection& c, std::int64_t id, std::string_view overrides);
  static void set_order_rule(Connection& c, std::int64_t id, std::int64_t min, std::int64_t step);
  static std::int64_t max_subcategory_order(Connection& c, std::int64_t category_id);

  // Inserts or replaces the link of (subcategory, supplier).
  static void put_link(Connection& c, const SupplierLink& link);
  static void delete_link(Connection& c, std::int64_t id);
  static void move_link(Connection& c, std::int64_t link_id, std::int64_t subcategory_id);

  // Own products from one category to another.
  static std::int64_t move_products(Connection& c, std::string_view from_code, std::string_view to_code);
  // Supplier items of a subcategory to another place; with `external_ids`
  // only those items.
  static std::int64_t move_items(Connection& c, std::string_view from_category, std::string_view from_sub,
                                 std::string_view to_category, std::string_view to_sub);
  static std::int64_t move_item(Connection& c, std::int64_t item_id, std::string_view from_category,
                                std::string_view from_sub, std::string_view to_category,
                                std::string_view to_sub);
};

}  // namespace morvik::store
