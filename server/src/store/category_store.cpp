/*
 * Reads and edits the category tree behind the storefront: platform categories, their
 * subcategories with stock and ordering settings, the supplier links under each subcategory, and
 * the supplier list. Every function takes the caller's Connection, so a caller can read or group
 * several writes in whichever transaction it holds. Reads build the tree top-down: categories
 * first, then each category's subcategories, then each subcategory's links. Products and supplier
 * items refer to categories and subcategories by code, not by row id. So renaming a category or
 * moving or renaming a subcategory rewrites those code columns to match.
 */
#include "store/category_store.hpp"

namespace morvik::store {

namespace {

// Reads four consecutive columns starting at `first` as zh, en, ja, ko, so every SELECT here lists
// label_zh, label_en, label_ja, label_ko in that order.
LocalisedText labels(const Statement& stmt, int first) {
  return {stmt.optional_text(first), stmt.optional_text(first + 1), stmt.optional_text(first + 2),
          stmt.optional_text(first + 3)};
}

// Column indexes follow the SELECT of subcategories_of and subcategory; a column added to one
// query must be added to both at the same position.
TreeSubcategory read_subcategory(const Statement& s) {
  TreeSubcategory sub;
  sub.id = s.integer(0);
  sub.category_id = s.integer(1);
  sub.code = s.text(2);
  sub.label = labels(s, 3);
  sub.icon = s.optional_text(7);
  sub.sort_order = s.integer(8);
  sub.enabled = s.integer(9) != 0;
  sub.auto_restock = s.integer(10) != 0;
  sub.restock_threshold = s.integer(11);
  sub.restock_qty = s.integer(12);
  // Any stored text other than "direct", including an unexpected value, reads back as Pool.
  sub.sourcing_mode = s.text(13) == "direct" ? SourcingMode::Direct : SourcingMode::Pool;
  sub.min_order_qty = s.integer(14);
  sub.order_step = s.integer(15);
  sub.content_override = s.text(16);
  return sub;
}

std::vector<SupplierLink> links_of(Connection& c, std::int64_t subcategory_id) {
  auto stmt = c.prepare(
      "SELECT id, subcategory_id, supplier_id, external_cat_id, enabled FROM supplier_links "
      "WHERE subcategory_id = ?1 ORDER BY id");
  stmt.bind(1, subcategory_id);
  std::vector<SupplierLink> list;
  // Links come in row-id order, which is also the order in which they were inserted.
  while (stmt.step())
    list.push_back(
        {stmt.integer(0), stmt.integer(1), stmt.integer(2), stmt.optional_text(3), stmt.integer(4) != 0});
  return list;
}

std::vector<TreeSubcategory> subcategories_of(Connection& c, std::int64_t category_id) {
  auto stmt = c.prepare(
      "SELECT id, category_id, code, label_zh, label_en, label_ja, label_ko, icon, sort_order, enabled, "
      "auto_restock, restock_threshold, restock_qty, sourcing_mode, min_order_qty, order_step, "
      "content_override FROM platform_subcategories WHERE category_id = ?1 ORDER BY sort_order, id");
  stmt.bind(1, category_id);
  std::vector<TreeSubcategory> list;
  while (stmt.step()) list.push_back(read_subcategory(stmt));
  // Links are loaded only after the subcategory statement has been stepped to its end, so only one
  // statement is stepping at a time. The cost is one extra query per subcategory.
  for (auto& sub : list) sub.links = links_of(c, sub.id);
  return list;
}

TreeCategory read_category(const Statement& s) {
  TreeCategory category;
  category.id = s.integer(0);
  category.code = s.text(1);
  category.label = labels(s, 2);
  category.icon = s.text(6);
  category.sort_order = s.integer(7);
  category.enabled = s.integer(8) != 0;
  category.content_override = s.text(9);
  return category;
}

// Steps once and reads the first column; it is meant for aggregate queries such as COUNT or MAX,
// which always return exactly one row.
std::int64_t count(Connection& c, const char* sql) {
  auto stmt = c.prepare(sql);
  stmt.step();
  return stmt.integer(0);
}

}  // namespace

// -------------------------------------------------------------- reading ----

std::vector<TreeCategory> CategoryStore::tree(Connection& c) {
  // The braces end the category statement's lifetime before the per-category subcategory queries
  // start.
  std::vector<TreeCategory> list;
  {
    auto stmt = c.prepare(
        "SELECT id, code, label_zh, label_en, label_ja, label_ko, icon, sort_order, enabled, "
        "content_override "
        "FROM platform_categories ORDER BY sort_order, id");
    while (stmt.step()) list.push_back(read_category(stmt));
  }
  for (auto& category : list) category.subcategories = subcategories_of(c, category.id);
  return list;
}

// Returns nullopt for an unknown id; a found category comes with its subcategories and their
// links, as in tree.
std::optional<TreeCategory> CategoryStore::category(Connection& c, std::int64_t id) {
  std::optional<TreeCategory> found;
  {
    auto stmt = c.prepare(
        "SELECT id, code, label_zh, label_en, label_ja, label_ko, icon, sort_order, enabled, "
        "content_override "
        "FROM platform_categories WHERE id = ?1");
    stmt.bind(1, id);
    if (stmt.step()) found = read_category(stmt);
  }
  if (found) found->subcategories = subcategories_of(c, found->id);
  return found;
}

std::optional<std::int64_t> CategoryStore::category_id_by_code(Connection& c, std::string_view code) {
  auto stmt = c.prepare("SELECT id FROM platform_categories WHERE code = ?1");
  stmt.bind(1, code);
  // Codes are matched exactly; nullopt when no category has this code.
  return stmt.step() ? std::optional(stmt.integer(0)) : std::nullopt;
}

std::optional<TreeSubcategory> CategoryStore::subcategory(Connection& c, std::int64_t id) {
  std::optional<TreeSubcategory> found;
  {
    auto stmt = c.prepare(
        "SELECT id, category_id, code, label_zh, label_en, label_ja, label_ko, icon, sort_order, enabled, "
        "auto_restock, restock_threshold, restock_qty, sourcing_mode, min_order_qty, order_step, "
        "content_override FROM platform_subcategories WHERE id = ?1");
    stmt.bind(1, id);
    if (stmt.step()) found = read_subcategory(stmt);
  }
  if (found) found->links = links_of(c, found->id);
  return found;
}

std::optional<std::int64_t> CategoryStore::subcategory_id_by_code(Connection& c, std::int64_t category_id,
                                                                  std::string_view code) {
  auto stmt = c.prepare("SELECT id FROM platform_subcategories WHERE category_id = ?1 AND code = ?2");
  // Subcategory codes are looked up within one category, so the same code under two categories
  // gives two different ids.
  stmt.bind(1, category_id).bind(2, code);
  return stmt.step() ? std::optional(stmt.integer(0)) : std::nullopt;
}

std::vector<SupplierRecord> CategoryStore::suppliers(Connection& c) {
  auto stmt = c.prepare("SELECT id, code, name FROM suppliers ORDER BY id");
  std::vector<SupplierRecord> list;
  while (stmt.step()) list.push_back({stmt.integer(0), stmt.text(1), stmt.text(2)});
  return list;
}

bool CategoryStore::supplier_exists(Connection& c, std::int64_t id) {
  auto stmt = c.prepare("SELECT 1 FROM suppliers WHERE id = ?1");
  stmt.bind(1, id);
  return stmt.step();
}

std::optional<SupplierLink> CategoryStore::link(Connection& c, std::int64_t id) {
  auto stmt = c.prepare(
      "SELECT id, subcategory_id, supplier_id, external_cat_id, enabled FROM supplier_links WHERE id = ?1");
  stmt.bind(1, id);
  if (!stmt.step()) return std::nullopt;
  return SupplierLink{stmt.integer(0), stmt.integer(1), stmt.integer(2), stmt.optional_text(3),
                      stmt.integer(4) != 0};
}

// Five whole-table counts in the order categories, subcategories, links, products, supplier items.
// Each count runs as its own query.
TreeCounts CategoryStore::counts(Connection& c) {
  return {count(c, "SELECT COUNT(*) FROM platform_categories"),
          count(c, "SELECT COUNT(*) FROM platform_subcategories"),
          count(c, "SELECT COUNT(*) FROM supplier_links"), count(c, "SELECT COUNT(*) FROM products"),
          count(c, "SELECT COUNT(*) FROM supplier_items")};
}

// Counts products whatever their active flag.
std::int64_t CategoryStore::products_in(Connection& c, std::string_view category_code) {
  auto stmt = c.prepare("SELECT COUNT(*) FROM products WHERE category = ?1");
  stmt.bind(1, category_code);
  stmt.step();
  return stmt.integer(0);
}

std::int64_t CategoryStore::items_in(Connection& c, std::string_view category_code,
                                     std::string_view sub_code) {
  auto stmt = c.prepare("SELECT COUNT(*) FROM supplier_items WHERE category = ?1 AND subcategory = ?2");
  stmt.bind(1, category_code).bind(2, sub_code);
  stmt.step();
  return stmt.integer(0);
}

// Picks one product's content segments for a category. Active products come first, then the lowest
// id. Example: product 3 (inactive) and product 7 (active) both have segments, so product 7's are
// returned. nullopt when no product of the category has any.
std::optional<std::string> CategoryStore::base_segments(Connection& c, std::string_view category_code) {
  auto stmt = c.prepare(
      "SELECT content_segments FROM products WHERE category = ?1 AND content_segments IS NOT NULL "
      "ORDER BY active DESC, id LIMIT 1");
  stmt.bind(1, category_code);
  return stmt.step() ? stmt.optional_text(0) : std::nullopt;
}

// -------------------------------------------------------------- writing ----

std::int64_t CategoryStore::insert_category(Connection& c, const TreeCategory& k) {
  c.prepare(
       "INSERT INTO platform_categories (code, icon, label_zh, label_en, label_ja, label_ko, sort_order, "
       "enabled, content_override) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, k.code)
      .bind(2, k.icon)
      .bind(3, k.label.zh)
      .bind(4, k.label.en)
      .bind(5, k.label.ja)
      .bind(6, k.label.ko)
      .bind(7, k.sort_order)
      .bind(8, std::int64_t{k.enabled})
      .bind(9, k.content_override)
      .run();
  // The new row's id; it is read right after the insert on the same connection.
  return c.last_insert_id();
}

// Writes everything except content_override, which set_category_content writes. When the code
// changes, products and supplier items still carrying old_code are renamed to the new code, so
// they stay under this category.
void CategoryStore::update_category(Connection& c, const TreeCategory& k, std::string_view old_code) {
  c.prepare(
       "UPDATE platform_categories SET code = ?2, icon = ?3, label_zh = ?4, label_en = ?5, label_ja = ?6, "
       "label_ko = ?7, sort_order = ?8, enabled = ?9 WHERE id = ?1")
      .bind(1, k.id)
      .bind(2, k.code)
      .bind(3, k.icon)
      .bind(4, k.label.zh)
      .bind(5, k.label.en)
      .bind(6, k.label.ja)
      .bind(7, k.label.ko)
      .bind(8, k.sort_order)
      .bind(9, std::int64_t{k.enabled})
      .run();
  if (old_code != k.code) {
    move_products(c, old_code, k.code);
    c.prepare("UPDATE supplier_items SET category = ?2 WHERE category = ?1")
        .bind(1, old_code)
        .bind(2, k.code)
        .run();
  }
}

void CategoryStore::delete_category(Connection& c, std::int64_t id) {
  // Deletes only the category row; no product or supplier item is updated here, so their category
  // codes stay as they were.
  c.prepare("DELETE FROM platform_categories WHERE id = ?1").bind(1, id).run();
}

void CategoryStore::set_category_order(Connection& c, std::int64_t id, std::int64_t sort_order) {
  c.prepare("UPDATE platform_categories SET sort_order = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, sort_order)
      .run();
}

void CategoryStore::set_category_content(Connection& c, std::int64_t id, std::string_view overrides) {
  c.prepare("UPDATE platform_categories SET content_override = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, overrides)
      .run();
}

// COALESCE makes an empty table give 0 rather than NULL.
std::int64_t CategoryStore::max_category_order(Connection& c) {
  return count(c, "SELECT COALESCE(MAX(sort_order), 0) FROM platform_categories");
}

// The sourcing mode is stored as its name ("pool" or "direct"), which read_subcategory maps back.
// Booleans are stored as 0 or 1.
std::int64_t CategoryStore::insert_subcategory(Connection& c, const TreeSubcategory& s) {
  c.prepare(
       "INSERT INTO platform_subcategories (category_id, code, label_zh, label_en, label_ja, label_ko, icon, "
       "sort_order, enabled, auto_restock, restock_threshold, restock_qty, sourcing_mode, min_order_qty, "
       "order_step, content_override) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
       "?15, ?16)")
      .bind(1, s.category_id)
      .bind(2, s.code)
      .bind(3, s.label.zh)
      .bind(4, s.label.en)
      .bind(5, s.label.ja)
      .bind(6, s.label.ko)
      .bind(7, s.icon)
      .bind(8, s.sort_order)
      .bind(9, std::int64_t{s.enabled})
      .bind(10, std::int64_t{s.auto_restock})
      .bind(11, s.restock_threshold)
      .bind(12, s.restock_qty)
      .bind(13, sourcing_mode_name(s.sourcing_mode))
      .bind(14, s.min_order_qty)
      .bind(15, s.order_step)
      .bind(16, s.content_override)
      .run();
  return c.last_insert_id();
}

// Writes everything except min_order_qty, order_step and content_override; set_order_rule and
// set_subcategory_content write those. Items are then moved when either the category's code or the
// subcategory's code changed. Example: moving code "bulk" from category "tg" to category "ig"
// turns every item at (tg, bulk) into (ig, bulk).
void CategoryStore::update_subcategory(Connection& c, const TreeSubcategory& s,
                                       std::string_view old_category_code, std::string_view old_code) {
  c.prepare(
       "UPDATE platform_subcategories SET category_id = ?2, code = ?3, label_zh = ?4, label_en = ?5, "
       "label_ja = ?6, label_ko = ?7, icon = ?8, sort_order = ?9, enabled = ?10, auto_restock = ?11, "
       "restock_threshold = ?12, restock_qty = ?13, sourcing_mode = ?14 WHERE id = ?1")
      .bind(1, s.id)
      .bind(2, s.category_id)
      .bind(3, s.code)
      .bind(4, s.label.zh)
      .bind(5, s.label.en)
      .bind(6, s.label.ja)
      .bind(7, s.label.ko)
      .bind(8, s.icon)
      .bind(9, s.sort_order)
      .bind(10, std::int64_t{s.enabled})
      .bind(11, std::int64_t{s.auto_restock})
      .bind(12, s.restock_threshold)
      .bind(13, s.restock_qty)
      .bind(14, sourcing_mode_name(s.sourcing_mode))
      .run();
  auto stmt = c.prepare("SELECT code FROM platform_categories WHERE id = ?1");
  stmt.bind(1, s.category_id);
  // The code is read after the update from the row s.category_id points to; an unknown category id
  // gives an empty code.
  std::string category_code = stmt.step() ? stmt.text(0) : std::string();
  if (category_code != old_category_code || s.code != old_code)
    move_items(c, old_category_code, old_code, category_code, s.code);
}

void CategoryStore::delete_subcategory(Connection& c, std::int64_t id) {
  c.prepare("DELETE FROM platform_subcategories WHERE id = ?1").bind(1, id).run();
}

void CategoryStore::set_subcategory_order(Connection& c, std::int64_t id, std::int64_t sort_order) {
  c.prepare("UPDATE platform_subcategories SET sort_order = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, sort_order)
      .run();
}

void CategoryStore::set_subcategory_content(Connection& c, std::int64_t id, std::string_view overrides) {
  c.prepare("UPDATE platform_subcategories SET content_override = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, overrides)
      .run();
}

// Stores min and step exactly as given; nothing here checks them.
void CategoryStore::set_order_rule(Connection& c, std::int64_t id, std::int64_t min, std::int64_t step) {
  c.prepare("UPDATE platform_subcategories SET min_order_qty = ?2, order_step = ?3 WHERE id = ?1")
      .bind(1, id)
      .bind(2, min)
      .bind(3, step)
      .run();
}

std::int64_t CategoryStore::max_subcategory_order(Connection& c, std::int64_t category_id) {
  auto stmt =
      c.prepare("SELECT COALESCE(MAX(sort_order), 0) FROM platform_subcategories WHERE category_id = ?1");
  stmt.bind(1, category_id);
  stmt.step();
  return stmt.integer(0);
}

// An upsert keyed on (subcategory_id, supplier_id), so a subcategory holds at most one link per
// supplier. Putting the same pair again updates external_cat_id and enabled and keeps the existing
// row id.
void CategoryStore::put_link(Connection& c, const SupplierLink& link) {
  c.prepare(
       "INSERT INTO supplier_links (subcategory_id, supplier_id, external_cat_id, enabled) VALUES (?1, ?2, "
       "?3, "
       "?4) ON CONFLICT (subcategory_id, supplier_id) DO UPDATE SET external_cat_id = "
       "excluded.external_cat_id, "
       "enabled = excluded.enabled")
      .bind(1, link.subcategory_id)
      .bind(2, link.supplier_id)
      .bind(3, link.external_cat_id)
      .bind(4, std::int64_t{link.enabled})
      .run();
}

void CategoryStore::delete_link(Connection& c, std::int64_t id) {
  c.prepare("DELETE FROM supplier_links WHERE id = ?1").bind(1, id).run();
}

// Only the link's subcategory changes; its supplier and external category stay as they were.
void CategoryStore::move_link(Connection& c, std::int64_t link_id, std::int64_t subcategory_id) {
  c.prepare("UPDATE supplier_links SET subcategory_id = ?2 WHERE id = ?1")
      .bind(1, link_id)
      .bind(2, subcategory_id)
      .run();
}

std::int64_t CategoryStore::move_products(Connection& c, std::string_view from_code,
                                          std::string_view to_code) {
  c.prepare("UPDATE products SET category = ?2 WHERE category = ?1")
      .bind(1, from_code)
      .bind(2, to_code)
      .run();
  // changes() counts the rows of the last statement only, here the number of products renamed; 0
  // when none carried from_code.
  return c.changes();
}

std::int64_t CategoryStore::move_items(Connection& c, std::string_view from_category,
                                       std::string_view from_sub, std::string_view to_category,
                                       std::string_view to_sub) {
  // Moves every item of one (category, subcategory) pair at once; items of other subcategories
  // under the same category are untouched.
  c.prepare(
       "UPDATE supplier_items SET category = ?3, subcategory = ?4 WHERE category = ?1 AND subcategory = ?2")
      .bind(1, from_category)
      .bind(2, from_sub)
      .bind(3, to_category)
      .bind(4, to_sub)
      .run();
  return c.changes();
}

std::int64_t CategoryStore::move_item(Connection& c, std::int64_t item_id, std::string_view from_category,
                                      std::string_view from_sub, std::string_view to_category,
                                      std::string_view to_sub) {
  // Updates the item only if it still sits at (from_category, from_sub), so the result is 1 when
  // it moved and 0 when it was elsewhere or unknown.
  c.prepare(
       "UPDATE supplier_items SET category = ?4, subcategory = ?5 WHERE id = ?1 AND category = ?2 AND "
       "subcategory = ?3")
      .bind(1, item_id)
      .bind(2, from_category)
      .bind(3, from_sub)
      .bind(4, to_category)
      .bind(5, to_sub)
      .run();
  return c.changes();
}

}  // namespace morvik::store
