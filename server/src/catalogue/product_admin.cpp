/*
 * Administers shop products. It covers base product records, a unified list that mixes products
 * with supplier items, supplier assignment, ordering, credential-format plans, title translation
 * and bindings. A binding ties a product to one supplier's items in a category (optionally a
 * single subcategory) or to one numbered logical variant. rebuild_prices turns a product's
 * bindings into derived product types and variants, each priced by derive_price from a cost using
 * the product's markup and origin ratios. Every write that changes bindings, supplier assignment
 * or ratios runs a rebuild inside the same db_.write call, so derived rows never lag behind the
 * change that caused them.
 */
#include "catalogue/product_admin.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "catalogue/logical_variants.hpp"
#include "shop/money.hpp"
#include "shop/refusal.hpp"

namespace morvik::catalogue {

using shop::Reason;
using shop::Refusal;
using store::Connection;

namespace {

// Platforms that only group unrelated products: a binding must name one subcategory.
bool is_umbrella(std::string_view category) {
  // Exact code match only; insert_binding refuses a binding to any of these categories unless it
  // also names a subcategory.
  return category == "games" || category == "other-accounts" || category == "other-emails";
}

// Strips spaces, tabs, CR and LF from both ends; text made only of these gives an empty string,
// which callers treat as missing input.
std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Only ASCII A-Z are lowered, so UTF-8 bytes of Chinese text pass through unchanged and searches
// stay byte-exact for them.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Rounds half away from zero after scaling, so 19.995 becomes about 2000 cents rather than being
// cut down by truncation.
std::int64_t to_cents(double amount) {
  return std::llround(amount * 100);
}

// The segment list as staff edit it: a list of {id, zh, en} texts.
std::string checked_segments(const std::string& text) {
  // Parsing without exceptions yields a discarded value on bad JSON, which is not an array and so
  // falls into the first refusal.
  auto segments = nlohmann::json::parse(text, nullptr, false);
  if (!segments.is_array()) throw Refusal(Reason::invalid, "商品描述的段落不是有效的列表");
  // Every element must be an object with a non-empty string id; zh and en may be missing, but when
  // present they must be strings.
  for (const auto& s : segments) {
    if (!s.is_object() || !s.contains("id") || !s["id"].is_string() || s["id"].get<std::string>().empty())
      throw Refusal(Reason::invalid, "商品描述的段落缺少编号");
    for (const char* key : {"zh", "en"})
      if (s.contains(key) && !s[key].is_string()) throw Refusal(Reason::invalid, "商品描述的段落不是文本");
  }
  // The stored form is the re-serialised JSON, not the staff's original text, so whitespace and
  // key order are normalised.
  return segments.dump();
}

// Existence check only, with no active filter, so inactive products count as existing.
bool product_exists(Connection& c, std::int64_t id) {
  auto stmt = c.prepare("SELECT 1 FROM products WHERE id = ?1");
  stmt.bind(1, id);
  return stmt.step();
}

void require_supplier(Connection& c, std::int64_t supplier_id) {
  auto stmt = c.prepare("SELECT 1 FROM suppliers WHERE id = ?1");
  stmt.bind(1, supplier_id);
  if (!stmt.step()) throw Refusal(Reason::not_found, "供应商 #" + std::to_string(supplier_id) + " 不存在");
}

// One row of product_bindings with codes in place of ids. A missing subcategory means the whole
// category, and logical_variant_id is the raw stored text, either numeric or an older textual id.
struct BindingSource {
  std::string category;
  std::optional<std::string> subcategory, logical_variant_id;
  std::int64_t supplier_id = 0;
};

// A supplier item reached by a subcategory-wide binding. Titles prefer live names from
// variant_names, and logical_variant_id copies the binding's textual id, not the item's own
// variant.
struct SourceItem {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> title_en, title_ja, title_ko, logical_variant_id;
  std::int64_t cost_cents = 0, stock = 0;
};

// One derived product type per subcategory code, collecting the loose items and the whole logical
// variants that sell under it.
struct DerivedType {
  std::string category, key;
  std::vector<SourceItem> items;
  std::vector<SoldVariant> variants;  // logical variants bound as a whole
};

// The logical variant a binding names by its number; none for a binding
// to a whole subcategory or to an older textual variant id.
std::optional<std::int64_t> bound_variant(Connection& c, const std::optional<std::string>& id) {
  // Only 1-15 ASCII digits are accepted. Fifteen digits stay far below the int64 limit, so stoll
  // cannot overflow, and an empty or textual id goes to the subcategory path instead.
  if (!id || id->empty() || id->size() > 15 ||
      !std::all_of(id->begin(), id->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  // A number that names no existing logical variant also gives none, so a binding to a deleted
  // variant is treated like a textual one.
  auto stmt = c.prepare("SELECT id FROM logical_variants WHERE id = ?1");
  stmt.bind(1, static_cast<std::int64_t>(std::stoll(*id)));
  if (!stmt.step()) return std::nullopt;
  return stmt.integer(0);
}

std::int64_t upsert_derived_type(Connection& c, std::int64_t product_id, const DerivedType& type,
                                 std::int64_t sort_order, DerivedPrice lowest) {
  std::optional<std::string> zh, en, ja, ko;
  {
    // Labels come from the platform subcategory whose category and code match. Without such a row
    // all four stay none and zh falls back to the code itself.
    auto stmt = c.prepare(
        "SELECT s.label_zh, s.label_en, s.label_ja, s.label_ko FROM platform_subcategories s "
        "JOIN platform_categories c ON c.id = s.category_id WHERE c.code = ?1 AND s.code = ?2");
    stmt.bind(1, type.category).bind(2, type.key);
    if (stmt.step()) {
      zh = stmt.optional_text(0), en = stmt.optional_text(1), ja = stmt.optional_text(2),
      ko = stmt.optional_text(3);
    }
  }
  if (!zh) zh = type.key;
  // Staff's own types for the same key never reach here, because rebuild_prices skips any key in
  // own_keys, so this finds only an earlier derived type.
  auto find = c.prepare("SELECT id FROM product_types WHERE product_id = ?1 AND subcategory = ?2");
  find.bind(1, product_id).bind(2, type.key);
  if (find.step()) {
    std::int64_t id = find.integer(0);
    auto update = c.prepare(
        "UPDATE product_types SET label_zh = ?2, label_en = ?3, label_ja = ?4, label_ko = ?5, "
        "sell_price_cents = ?6, origin_price_cents = ?7, sort_order = ?8 WHERE id = ?1");
    update.bind(1, id).bind(2, zh).bind(3, en).bind(4, ja).bind(5, ko);
    // The type's price is the cheapest of its variants, so the type row shows the lowest price a
    // buyer can pay within it.
    update.bind(6, lowest.sell_cents).bind(7, lowest.origin_cents).bind(8, sort_order).run();
    return id;
  }
  auto insert = c.prepare(
      "INSERT INTO product_types (product_id, subcategory, label_zh, label_en, label_ja, label_ko, "
      "sell_price_cents, origin_price_cents, sort_order, derived) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9, 1)");
  // New rows are marked derived = 1; that flag is what lets rebuild_prices find and delete them
  // later once no binding reaches their key.
  insert.bind(1, product_id).bind(2, type.key).bind(3, zh).bind(4, en).bind(5, ja).bind(6, ko);
  insert.bind(7, lowest.sell_cents).bind(8, lowest.origin_cents).bind(9, sort_order).run();
  return c.last_insert_id();
}

void upsert_derived_variants(Connection& c, std::int64_t type_id, const std::vector<SourceItem>& items,
                             const std::vector<SoldVariant>& variants, double markup, double origin) {
  // External ids are "lv-<variant id>" for whole variants and "a-<item id>" for single items.
  // Every id written goes into wanted, and any other row of the type is deleted at the end.
  std::set<std::string> wanted;
  // One counter runs across both loops, so whole variants sort before loose items; for example,
  // two variants and three items get orders 0-4.
  std::int64_t order = 0;
  for (const auto& lv : variants) {
    std::string external_id = "lv-" + std::to_string(lv.id);
    wanted.insert(external_id);
    auto price = derive_price(lv.cost_cents, markup, origin);
    // The whole variant's pool: what any of its enabled members delivered.
    std::string pool_key = "lv/" + std::to_string(lv.id);
    auto update = c.prepare(
        "UPDATE product_variants SET label_zh = ?3, label_en = ?4, sell_price_cents = ?5, "
        "origin_price_cents = ?6, direct_stock = ?7, logical_variant_id = ?8, sort_order = ?9, "
        "sourcing_mode = ?10, pool_key = ?11 WHERE type_id = ?1 AND external_id = ?2");
    update.bind(1, type_id).bind(2, external_id).bind(3, lv.label_zh).bind(4, lv.label_en);
    update.bind(5, price.sell_cents).bind(6, price.origin_cents).bind(7, lv.supplier_stock);
    update.bind(8, std::to_string(lv.id)).bind(9, order).bind(10, lv.sourcing_mode).bind(11, pool_key).run();
    // Update first, insert only when no row matched, so existing rows keep their ids and any
    // columns this code does not set.
    if (c.changes() == 0) {
      auto insert = c.prepare(
          "INSERT INTO product_variants (type_id, external_id, logical_variant_id, label_zh, label_en, "
          "sell_price_cents, origin_price_cents, sourcing_mode, pool_key, direct_stock, sort_order) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
      insert.bind(1, type_id).bind(2, external_id).bind(3, std::to_string(lv.id)).bind(4, lv.label_zh);
      insert.bind(5, lv.label_en).bind(6, price.sell_cents).bind(7, price.origin_cents);
      insert.bind(8, lv.sourcing_mode).bind(9, pool_key).bind(10, lv.supplier_stock).bind(11, order).run();
    }
    ++order;
  }
  for (const auto& item : items) {
    std::string external_id = "a-" + std::to_string(item.id);
    wanted.insert(external_id);
    auto price = derive_price(item.cost_cents, markup, origin);
    // Unlike the variant branch, this update leaves sourcing_mode and pool_key alone; an item row
    // gets 'direct' only when it is first inserted.
    auto update = c.prepare(
        "UPDATE product_variants SET label_zh = ?3, label_en = ?4, sell_price_cents = ?5, "
        "origin_price_cents = ?6, direct_stock = ?7, logical_variant_id = ?8, sort_order = ?9, label_ja = "
        "?10, "
        "label_ko = ?11 WHERE type_id = ?1 AND external_id = ?2");
    update.bind(1, type_id).bind(2, external_id).bind(3, item.title).bind(4, item.title_en);
    update.bind(5, price.sell_cents)
        .bind(6, price.origin_cents)
        .bind(7, std::max<std::int64_t>(item.stock, 0));
    update.bind(8, item.logical_variant_id)
        .bind(9, order)
        .bind(10, item.title_ja)
        .bind(11, item.title_ko)
        .run();
    if (c.changes() == 0) {
      auto insert = c.prepare(
          "INSERT INTO product_variants (type_id, external_id, logical_variant_id, label_zh, label_en, "
          "sell_price_cents, origin_price_cents, sourcing_mode, direct_stock, sort_order, label_ja, "
          "label_ko) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'direct', ?8, ?9, ?10, ?11)");
      insert.bind(1, type_id).bind(2, external_id).bind(3, item.logical_variant_id).bind(4, item.title);
      insert.bind(5, item.title_en).bind(6, price.sell_cents).bind(7, price.origin_cents);
      insert.bind(8, std::max<std::int64_t>(item.stock, 0)).bind(9, order).bind(10, item.title_ja);
      insert.bind(11, item.title_ko).run();
    }
    ++order;
  }
  // Ids are collected first and deleted afterwards, so no rows are removed while the listing
  // statement is still stepping.
  std::vector<std::int64_t> stale;
  auto list = c.prepare("SELECT id, external_id FROM product_variants WHERE type_id = ?1");
  list.bind(1, type_id);
  while (list.step())
    if (!wanted.count(list.text(1))) stale.push_back(list.integer(0));
  for (auto id : stale) {
    auto drop = c.prepare("DELETE FROM product_variants WHERE id = ?1");
    drop.bind(1, id).run();
  }
}

// Makes the product's derived types match its bindings and ratios.
void rebuild_prices(Connection& c, std::int64_t product_id) {
  // The initial ratios never reach a price, because a missing product returns before any use and
  // an existing one overwrites both.
  double markup = 2, origin = 3;
  bool can_be_single = false;
  {
    // can_be_single is true when the product has a price and a pool key, even a price of 0. Only
    // such a product may fall back to 'legacy' when no types remain.
    auto stmt = c.prepare(
        "SELECT markup_ratio, origin_ratio, price_cents IS NOT NULL AND pool_key IS NOT NULL "
        "FROM products WHERE id = ?1");
    stmt.bind(1, product_id);
    if (!stmt.step()) return;
    markup = stmt.real(0);
    origin = stmt.real(1);
    can_be_single = stmt.integer(2) != 0;
  }
  std::vector<BindingSource> sources;
  {
    // Bindings are read in id order, so the earlier binding claims an item first when two bindings
    // reach it.
    auto stmt = c.prepare(
        "SELECT c.code, s.code, b.logical_variant_id, b.supplier_id FROM product_bindings b "
        "JOIN platform_categories c ON c.id = b.category_id "
        "LEFT JOIN platform_subcategories s ON s.id = b.subcategory_id WHERE b.product_id = ?1 ORDER BY "
        "b.id");
    stmt.bind(1, product_id);
    while (stmt.step())
      sources.push_back({stmt.text(0), stmt.optional_text(1), stmt.optional_text(2), stmt.integer(3)});
  }
  // Subcategory codes of staff-made types (derived = 0); bindings never build a derived type for
  // these keys, leaving staff's type in charge of them.
  std::set<std::string> own_keys;
  {
    auto stmt = c.prepare("SELECT subcategory FROM product_types WHERE product_id = ?1 AND derived = 0");
    stmt.bind(1, product_id);
    while (stmt.step()) own_keys.insert(stmt.text(0));
  }
  std::vector<DerivedType> types;
  std::set<std::int64_t> seen_items;
  // Types are matched by key alone, so two categories with the same subcategory code share one
  // derived type; the first category seen is the one kept.
  auto type_for = [&](const std::string& category, const std::string& key) {
    auto type = std::find_if(types.begin(), types.end(), [&](const DerivedType& t) { return t.key == key; });
    if (type == types.end()) type = types.insert(types.end(), DerivedType{category, key, {}, {}});
    return type;
  };
  // A bound logical variant sells as one unit; its members are not sold
  // again on their own by a wider binding of the same product.
  std::set<std::int64_t> seen_variants;
  // First pass, whole variants. Members of every named variant go into seen_items before any
  // check, so the second pass never sells them as loose items, even when the variant itself is not
  // sold.
  for (const auto& source : sources) {
    auto lv_id = bound_variant(c, source.logical_variant_id);
    if (!lv_id) continue;
    auto members = c.prepare("SELECT external_id FROM logical_variant_members WHERE lv_id = ?1");
    members.bind(1, *lv_id);
    while (members.step()) seen_items.insert(members.integer(0));
    // A variant named by several bindings is added only once; its members were already recorded
    // above.
    if (!seen_variants.insert(*lv_id).second) continue;
    auto sold = sold_variant(c, *lv_id);
    // sold_variant gives none for a variant that is not sold, and such a variant adds no type. Its
    // members stay hidden all the same.
    if (!sold || own_keys.count(sold->subcategory)) continue;
    type_for(sold->category, sold->subcategory)->variants.push_back(std::move(*sold));
  }
  for (const auto& source : sources) {
    // Second pass, bindings without a numbered variant: whole-category bindings, subcategory
    // bindings, and bindings that keep an older textual variant id.
    if (bound_variant(c, source.logical_variant_id)) continue;
    auto stmt = c.prepare(
        "SELECT i.id, COALESCE(n.live_zh, i.title), COALESCE(n.live_en, i.title_en), i.subcategory, "
        "i.min_price_cents, i.total_stock, n.live_ja, n.live_ko FROM supplier_items i "
        "LEFT JOIN variant_names n ON n.external_id = 'a-' || i.id "
        "WHERE i.active = 1 AND i.category = ?1 AND i.subcategory IS NOT NULL "
        "AND (?2 IS NULL OR i.subcategory = ?2) AND (i.supplier_id = ?3 OR (i.supplier_id IS NULL AND "
        "i.supplier_code = (SELECT code FROM suppliers WHERE id = ?3))) "
        // What a logical variant hides (disabled, awaiting review, taken out) is not sold.
        "AND NOT EXISTS (SELECT 1 FROM logical_variant_members m LEFT JOIN logical_variants v ON v.id = "
        "m.lv_id WHERE m.external_id = i.id AND (v.id IS NULL OR v.enabled = 0 OR v.status = "
        "'pending_review')) ORDER BY i.id");
    // ?2 NULL matches every subcategory of the category. ?3 matches items assigned to the
    // supplier, or unassigned items whose supplier_code equals that supplier's code. Non-members
    // of any variant pass the NOT EXISTS test.
    stmt.bind(1, source.category).bind(2, source.subcategory).bind(3, source.supplier_id);
    while (stmt.step()) {
      std::int64_t id = stmt.integer(0);
      std::string key = stmt.text(3);
      // Items already taken by a variant or an earlier binding are skipped, as are items whose
      // subcategory belongs to a staff type.
      if (own_keys.count(key) || !seen_items.insert(id).second) continue;
      auto type = type_for(source.category, key);
      type->items.push_back({id, stmt.text(1), stmt.optional_text(2), stmt.optional_text(6),
                             stmt.optional_text(7), source.logical_variant_id, stmt.integer(4),
                             stmt.integer(5)});
    }
  }
  std::set<std::string> kept;
  // Derived types take orders 1000, 1001, ... in the order their keys were first met, placing them
  // after staff types with smaller orders.
  std::int64_t order = 1000;  // after staff's own types
  for (const auto& type : types) {
    // Every type holds at least one item or variant, so lowest always ends up as a real price. The
    // sell price decides the minimum, and origin comes along from the same entry.
    DerivedPrice lowest{};
    bool first = true;
    for (const auto& item : type.items) {
      auto price = derive_price(item.cost_cents, markup, origin);
      if (first || price.sell_cents < lowest.sell_cents) lowest = price;
      first = false;
    }
    for (const auto& lv : type.variants) {
      auto price = derive_price(lv.cost_cents, markup, origin);
      if (first || price.sell_cents < lowest.sell_cents) lowest = price;
      first = false;
    }
    auto type_id = upsert_derived_type(c, product_id, type, order++, lowest);
    upsert_derived_variants(c, type_id, type.items, type.variants, markup, origin);
    kept.insert(type.key);
  }
  // Derived types whose key no binding reaches any more are deleted after the loop; staff types
  // (derived = 0) are never touched.
  std::vector<std::int64_t> stale;
  {
    auto stmt = c.prepare("SELECT id, subcategory FROM product_types WHERE product_id = ?1 AND derived = 1");
    stmt.bind(1, product_id);
    while (stmt.step())
      if (!kept.count(stmt.text(1))) stale.push_back(stmt.integer(0));
  }
  for (auto id : stale) {
    auto drop = c.prepare("DELETE FROM product_types WHERE id = ?1");
    drop.bind(1, id).run();
  }
  // Sold by types while it has any; a single-price product again once it has none.
  auto count = c.prepare("SELECT COUNT(*) FROM product_types WHERE product_id = ?1");
  count.bind(1, product_id);
  count.step();
  bool has_types = count.integer(0) > 0;
  // Any type makes the product 'social'. With none it turns 'legacy' only when it can sell at one
  // price; otherwise kind stays as stored.
  if (has_types || !can_be_single) {
    if (has_types) {
      auto kind = c.prepare("UPDATE products SET kind = 'social' WHERE id = ?1");
      kind.bind(1, product_id).run();
    }
  } else {
    auto kind = c.prepare("UPDATE products SET kind = 'legacy' WHERE id = ?1");
    kind.bind(1, product_id).run();
  }
}

}  // namespace

// Supplier assignment decides which items a binding reaches: every bound product follows.
void rebuild_bound_products(Connection& c) {
  // Products with a binding, or with derived types left over, so a product whose last binding went
  // still has its stale types removed.
  std::vector<std::int64_t> ids;
  {
    auto stmt = c.prepare(
        "SELECT id FROM products WHERE EXISTS (SELECT 1 FROM product_bindings b WHERE b.product_id = "
        "products.id) "
        "OR EXISTS (SELECT 1 FROM product_types t WHERE t.product_id = products.id AND t.derived = 1)");
    while (stmt.step()) ids.push_back(stmt.integer(0));
  }
  // Each rebuild runs on the same connection as the caller's change.
  for (auto id : ids) rebuild_prices(c, id);
}

void rebuild_variant_bound_products(Connection& c) {
  std::vector<std::int64_t> ids;
  {
    // The GLOB keeps only ids made entirely of digits, the same numeric shape bound_variant
    // accepts, though without its length limit or existence check.
    auto stmt = c.prepare(
        "SELECT DISTINCT product_id FROM product_bindings WHERE logical_variant_id IS NOT NULL AND "
        "logical_variant_id <> '' AND logical_variant_id NOT GLOB '*[^0-9]*' ORDER BY product_id");
    while (stmt.step()) ids.push_back(stmt.integer(0));
  }
  for (auto id : ids) rebuild_prices(c, id);
}

// The extra 100 is added to both prices when the unrounded sell price is under 100 cents. For
// example, cost 30 with markup 2 and origin 3 gives sell 60 → 160 and origin 90 → 190. Cost 50
// with markup 2 gives sell exactly 100, so nothing is added.
DerivedPrice derive_price(std::int64_t cost_cents, double markup_ratio, double origin_ratio) {
  double sell = static_cast<double>(cost_cents) * markup_ratio;
  std::int64_t addition = sell < 100.0 ? 100 : 0;
  return {std::llround(sell) + addition,
          std::llround(static_cast<double>(cost_cents) * origin_ratio) + addition};
}

// ------------------------------------------------------- base products ----

std::vector<BaseProduct> ProductAdmin::base_products() const {
  // Only active products, in shop order. Absent prices stay none instead of zero.
  return db_.read([](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, title, title_en, image, pay_type, description_md, description_md_en, content_segments, "
        "keywords, price_cents, origin_price_cents, stock_typed, category, subcategory FROM products "
        "WHERE active = 1 ORDER BY sort_order, id");
    std::vector<BaseProduct> list;
    while (stmt.step()) {
      BaseProduct p;
      p.id = stmt.integer(0);
      p.title = stmt.text(1);
      p.title_en = stmt.optional_text(2);
      p.image = stmt.optional_text(3);
      p.pay_type = stmt.optional_text(4);
      p.content = stmt.optional_text(5);
      p.content_en = stmt.optional_text(6);
      p.content_segments = stmt.optional_text(7);
      p.keywords = stmt.text(8);
      if (auto cents = stmt.optional_integer(9)) p.price = shop::decimal(*cents);
      if (auto cents = stmt.optional_integer(10)) p.origin_price = shop::decimal(*cents);
      p.stock = stmt.integer(11);
      p.category = stmt.optional_text(12);
      p.subcategory = stmt.optional_text(13);
      list.push_back(std::move(p));
    }
    return list;
  });
}

// Every input check runs before the write. A refusal here touches nothing, and the first failing
// check decides the message.
std::int64_t ProductAdmin::save(const BaseProductFields& fields) {
  // The console's own checks, in its order, so a caller without it hears the same.
  std::string title = trimmed(fields.title);
  if (title.empty()) throw Refusal(Reason::invalid, "标题不能为空");
  if (!(fields.price > 0) || fields.price > kMaxPrice) throw Refusal(Reason::invalid, "价格必须大于零");
  if (!(fields.origin_price > 0) || fields.origin_price > kMaxPrice)
    throw Refusal(Reason::invalid, "原价必须大于零");
  std::string image = trimmed(fields.image);
  if (image.empty()) throw Refusal(Reason::invalid, "图片不能为空");
  if (trimmed(fields.content).empty()) throw Refusal(Reason::invalid, "商品描述不能为空");
  // Keywords only need to be valid JSON of any shape here; they are stored re-serialised.
  auto keywords = nlohmann::json::parse(fields.keywords, nullptr, false);
  if (keywords.is_discarded()) throw Refusal(Reason::invalid, "SEO关键字 必须是 JSON");
  std::optional<std::string> segments;
  if (fields.content_segments) segments = checked_segments(*fields.content_segments);
  if (fields.stock < 0 || fields.stock > kMaxTypedStock) throw Refusal(Reason::invalid, "库存不正确");
  std::optional<std::string> title_en;
  if (fields.title_en && !trimmed(*fields.title_en).empty()) title_en = trimmed(*fields.title_en);
  // A blank pay type is replaced by a fixed default text.
  std::string pay_type = trimmed(fields.pay_type).empty() ? "自动发货" : trimmed(fields.pay_type);

  return db_.write([&](Connection& c) -> std::int64_t {
    {
      // Titles must be unique across all products, inactive ones included. IS NOT with a null ?2
      // excludes nothing, so a new product is compared with every row.
      auto same = c.prepare("SELECT id FROM products WHERE title = ?1 AND id IS NOT ?2");
      same.bind(1, title).bind(2, fields.id);
      if (same.step())
        throw Refusal(Reason::conflict,
                      "已有同名商品「" + title + "」(#" + std::to_string(same.integer(0)) + ")");
    }
    std::int64_t now = store::now_ms();
    if (fields.id) {
      if (!product_exists(c, *fields.id))
        throw Refusal(Reason::not_found, "商品 #" + std::to_string(*fields.id) + " 不存在");
      auto update = c.prepare(
          "UPDATE products SET title = ?2, title_en = ?3, stock_typed = ?4, price_cents = ?5, "
          "origin_price_cents = ?6, image = ?7, pay_type = ?8, description_md = ?9, description_md_en = ?10, "
          "content_segments = COALESCE(?11, content_segments), keywords = ?12 WHERE id = ?1");
      update.bind(1, *fields.id).bind(2, title).bind(3, title_en).bind(4, fields.stock);
      update.bind(5, to_cents(fields.price)).bind(6, to_cents(fields.origin_price)).bind(7, image);
      update.bind(8, pay_type).bind(9, fields.content).bind(10, fields.content_en).bind(11, segments);
      update.bind(12, keywords.dump()).run();
      return *fields.id;
    }
    auto insert = c.prepare(
        "INSERT INTO products (kind, title, title_en, stock_typed, price_cents, origin_price_cents, image, "
        "pay_type, description_md, description_md_en, content_segments, keywords, pool_key, created_at, "
        "sort_order) VALUES ('legacy', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, '', ?12, "
        "(SELECT COALESCE(MAX(sort_order), 0) + 1 FROM products))");
    insert.bind(1, title).bind(2, title_en).bind(3, fields.stock).bind(4, to_cents(fields.price));
    insert.bind(5, to_cents(fields.origin_price)).bind(6, image).bind(7, pay_type).bind(8, fields.content);
    insert.bind(9, fields.content_en).bind(10, segments).bind(11, keywords.dump()).bind(12, now).run();
    std::int64_t id = c.last_insert_id();
    // Its own credentials pool, named after it.
    auto pool = c.prepare("UPDATE products SET pool_key = 'base-' || id WHERE id = ?1");
    pool.bind(1, id).run();
    return id;
  });
}

// -------------------------------------------------------- unified list ----

std::vector<PlatformCount> ProductAdmin::platforms() const {
  return db_.read([](Connection& c) {
    // Each category's count adds its active products and its active supplier items.
    auto stmt = c.prepare(
        "SELECT c.code, c.label_zh, "
        "(SELECT COUNT(*) FROM products p WHERE p.active = 1 AND p.category = c.code) + "
        "(SELECT COUNT(*) FROM supplier_items i WHERE i.active = 1 AND i.category = c.code) "
        "FROM platform_categories c ORDER BY c.sort_order, c.id");
    std::vector<PlatformCount> list;
    while (stmt.step()) list.push_back({stmt.text(0), stmt.optional_text(1), stmt.integer(2)});
    return list;
  });
}

UnifiedPage ProductAdmin::unified_page(const UnifiedQuery& query) const {
  // A rate of zero, a negative rate or NaN falls back to the shop default, so the division below
  // never uses it.
  double rate = settings_.exchange_rate();
  if (!(rate > 0)) rate = shop::kDefaultExchangeRate;
  // Everything is read and then filtered and paged in memory; source "accs" skips products and
  // "domestic" skips supplier items.
  std::vector<UnifiedItem> all = db_.read([&](Connection& c) {
    std::vector<UnifiedItem> list;
    if (query.source != "accs") {
      auto stmt = c.prepare(
          "SELECT p.id, p.title, p.title_en, p.category, p.subcategory, p.supplier_id, p.markup_ratio, "
          "p.origin_ratio, p.intro_override, p.kind, p.price_cents, "
          "(SELECT COUNT(*) FROM product_bindings b WHERE b.product_id = p.id), "
          "(SELECT MIN(COALESCE(v.sell_price_cents, t.sell_price_cents)) FROM product_types t "
          " LEFT JOIN product_variants v ON v.type_id = t.id WHERE t.product_id = p.id), "
          "CASE WHEN p.kind = 'legacy' THEN "
          " (SELECT COUNT(*) FROM credentials k WHERE k.pool_key = p.pool_key AND k.order_id IS NULL) "
          "ELSE (SELECT COALESCE(SUM(CASE WHEN v.sourcing_mode = 'direct' THEN v.direct_stock ELSE "
          " (SELECT COUNT(*) FROM credentials k WHERE k.pool_key = v.pool_key AND k.order_id IS NULL) END), "
          "0) "
          " FROM product_types t JOIN product_variants v ON v.type_id = t.id WHERE t.product_id = p.id) END "
          "FROM products p WHERE p.active = 1 ORDER BY p.sort_order, p.id");
      while (stmt.step()) {
        UnifiedItem item;
        item.id = "d-" + std::to_string(stmt.integer(0));
        item.source = "domestic";
        item.title = stmt.text(1);
        item.title_en = stmt.optional_text(2);
        item.category = stmt.optional_text(3);
        item.subcategory = stmt.optional_text(4);
        item.supplier_category = item.category;
        item.supplier_id = stmt.optional_integer(5);
        item.markup_ratio = stmt.real(6);
        item.origin_ratio = stmt.real(7);
        item.intro_override = stmt.text(8);
        bool single = stmt.text(9) == "legacy";
        item.binding_count = stmt.integer(11);
        // A legacy product shows its own price divided by the rate. Other kinds show the cheapest
        // derived sell price as stored, with 0 when none exists.
        if (single)
          item.price = shop::decimal(stmt.is_null(10) ? 0 : stmt.integer(10)) / rate;
        else
          item.price = shop::decimal(stmt.is_null(12) ? 0 : stmt.integer(12));
        item.stock = stmt.integer(13);
        list.push_back(std::move(item));
      }
    }
    if (query.source != "domestic") {
      auto stmt = c.prepare(
          "SELECT id, title, title_en, category, subcategory, supplier_id, min_price_cents, total_stock "
          "FROM supplier_items WHERE active = 1 ORDER BY id");
      while (stmt.step()) {
        UnifiedItem item;
        item.id = "a-" + std::to_string(stmt.integer(0));
        item.source = "accs";
        item.title = stmt.text(1);
        item.title_en = stmt.optional_text(2);
        item.category = stmt.optional_text(3);
        item.subcategory = stmt.optional_text(4);
        item.supplier_id = stmt.optional_integer(5);
        item.price = shop::decimal(stmt.integer(6));
        item.stock = stmt.integer(7);
        list.push_back(std::move(item));
      }
    }
    return list;
  });
  std::string needle = lower_ascii(trimmed(query.search));
  // A supplier filter of 0 keeps only unassigned entries. The search is case-insensitive for ASCII
  // only, over the English title, category, subcategory and title.
  auto matches = [&](const UnifiedItem& item) {
    if (query.category && item.category != *query.category) return false;
    if (query.supplier_id) {
      if (*query.supplier_id == 0 ? item.supplier_id.has_value() : item.supplier_id != *query.supplier_id)
        return false;
    }
    if (needle.empty()) return true;
    for (const auto* field : {&item.title_en, &item.category, &item.subcategory})
      if (*field && lower_ascii(**field).find(needle) != std::string::npos) return true;
    return lower_ascii(item.title).find(needle) != std::string::npos;
  };
  UnifiedPage page;
  std::vector<UnifiedItem> kept;
  for (auto& item : all)
    if (matches(item)) kept.push_back(std::move(item));
  page.total = static_cast<std::int64_t>(kept.size());
  // Offsets past the end give an empty page. For example, 45 matches with offset 40 and limit 20
  // give items 40-44 and no next offset, while offset 0 gives next offset 20.
  auto begin = std::min<std::int64_t>(query.offset, page.total);
  auto end = std::min<std::int64_t>(begin + query.limit, page.total);
  for (auto i = begin; i < end; ++i) page.items.push_back(std::move(kept[static_cast<std::size_t>(i)]));
  if (end < page.total) page.next_offset = end;
  return page;
}

void ProductAdmin::set_supplier(std::string_view id, const SupplierChoice& choice) {
  // "d-" names a product and "a-" a supplier item. Anything else, or a suffix that is empty, not
  // all digits or longer than 15 digits, is refused below.
  bool base = id.size() > 2 && id.substr(0, 2) == "d-";
  bool item = id.size() > 2 && id.substr(0, 2) == "a-";
  std::int64_t number = 0;
  if (base || item) {
    auto digits = id.substr(2);
    if (digits.empty() || digits.size() > 15 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      base = item = false;
    else
      number = std::stoll(std::string(digits));
  }
  if (!base && !item) throw Refusal(Reason::invalid, "商品编号不正确: " + std::string(id));
  if (base) {
    // Ratios are checked only for products and only when given; the markup must be above 0, the
    // origin at least 1, both up to kMaxRatio.
    if (choice.markup_ratio && !(*choice.markup_ratio > 0 && *choice.markup_ratio <= kMaxRatio))
      throw Refusal(Reason::invalid, "售价倍率必须大于零");
    if (choice.origin_ratio && !(*choice.origin_ratio >= 1 && *choice.origin_ratio <= kMaxRatio))
      throw Refusal(Reason::invalid, "原价倍率不能小于 1");
  }
  db_.write([&](Connection& c) {
    // An absent supplier_id is allowed and clears the assignment, since it binds as NULL.
    if (choice.supplier_id) require_supplier(c, *choice.supplier_id);
    if (base) {
      if (!product_exists(c, number))
        throw Refusal(Reason::not_found, "商品 #" + std::to_string(number) + " 不存在");
      auto update = c.prepare(
          "UPDATE products SET supplier_id = ?2, intro_override = COALESCE(?3, intro_override), "
          "markup_ratio = COALESCE(?4, markup_ratio), origin_ratio = COALESCE(?5, origin_ratio) WHERE id = "
          "?1");
      update.bind(1, number).bind(2, choice.supplier_id).bind(3, choice.intro_override);
      update.bind(4, choice.markup_ratio).bind(5, choice.origin_ratio).run();
      rebuild_prices(c, number);
    } else {
      auto update = c.prepare("UPDATE supplier_items SET supplier_id = ?2 WHERE id = ?1");
      update.bind(1, number).bind(2, choice.supplier_id).run();
      // The item path has no existence check of its own; an update that matched no row is the sign
      // the item is missing.
      if (c.changes() == 0) throw Refusal(Reason::not_found, "商品 " + std::string(id) + " 不存在");
      // One item's assignment can change what any product's bindings reach, so every bound product
      // is rebuilt.
      rebuild_bound_products(c);
    }
  });
}

std::int64_t ProductAdmin::set_supplier_by_category(std::string_view category,
                                                    std::optional<std::int64_t> supplier_id) {
  return db_.write([&](Connection& c) -> std::int64_t {
    if (supplier_id) require_supplier(c, *supplier_id);
    // Only active items of the category move; the answer is how many rows the update changed.
    auto update = c.prepare("UPDATE supplier_items SET supplier_id = ?2 WHERE category = ?1 AND active = 1");
    update.bind(1, category).bind(2, supplier_id).run();
    std::int64_t count = c.changes();
    rebuild_bound_products(c);
    return count;
  });
}

void ProductAdmin::reorder(const std::vector<std::int64_t>& product_ids) {
  // The duplicate check happens before the write, so a refused list never opens it.
  std::set<std::int64_t> unique(product_ids.begin(), product_ids.end());
  if (unique.size() != product_ids.size()) throw Refusal(Reason::invalid, "排序列表有重复的商品");
  db_.write([&](Connection& c) {
    std::vector<std::int64_t> order;
    for (auto id : product_ids) {
      if (!product_exists(c, id)) throw Refusal(Reason::not_found, "商品 #" + std::to_string(id) + " 不存在");
      order.push_back(id);
    }
    // Products not listed keep their relative order after the listed ones. For example, with A, B,
    // C in order, reordering [C] gives C=1, A=2, B=3.
    auto rest = c.prepare("SELECT id FROM products ORDER BY sort_order, id");
    while (rest.step())
      if (!unique.count(rest.integer(0))) order.push_back(rest.integer(0));
    std::int64_t position = 0;
    for (auto id : order) {
      auto update = c.prepare("UPDATE products SET sort_order = ?2 WHERE id = ?1");
      update.bind(1, id).bind(2, ++position).run();
    }
  });
}

// ------------------------------------------------- credential formats ----

KamiPlan ProductAdmin::kami_plan(std::int64_t product_id) const {
  return db_.read([&](Connection& c) {
    KamiPlan plan;
    std::optional<std::string> category, segments;
    {
      auto stmt = c.prepare("SELECT category, content_segments FROM products WHERE id = ?1");
      stmt.bind(1, product_id);
      if (!stmt.step()) throw Refusal(Reason::not_found, "商品 #" + std::to_string(product_id) + " 不存在");
      category = stmt.optional_text(0);
      segments = stmt.optional_text(1);
    }
    // Without a category there are no subcategories to plan for, so the plan is refused.
    if (!category) throw Refusal(Reason::precondition_failed, "该商品还没有所属平台,请先添加绑定");
    // The segment that tells buyers what they get: the first that names the
    // credentials ("卡密") or their format ("格式").
    auto list = nlohmann::json::parse(segments.value_or("[]"), nullptr, false);
    if (list.is_array())
      for (const auto& segment : list) {
        if (!segment.is_object()) continue;
        std::string zh = segment.value("zh", "");
        if (zh.find("卡密") == std::string::npos && zh.find("格式") == std::string::npos) continue;
        plan.format_segment_id = segment.value("id", "");
        std::string first_line = trimmed(zh.substr(0, zh.find('\n')));
        // The label is the segment's first line, trimmed and cut to at most 60 bytes.
        plan.format_segment_label = first_line.substr(0, std::min<std::size_t>(first_line.size(), 60));
        plan.format_segment_text = zh;
        break;
      }
    auto stmt = c.prepare(
        "SELECT s.id, s.code, s.label_zh, s.label_en, s.content_override FROM platform_subcategories s "
        "JOIN platform_categories c ON c.id = s.category_id WHERE c.code = ?1 ORDER BY s.sort_order, s.id");
    stmt.bind(1, *category);
    while (stmt.step())
      plan.subcategories.push_back(
          {stmt.integer(0), stmt.text(1), stmt.optional_text(2), stmt.optional_text(3), stmt.text(4)});
    return plan;
  });
}

// --------------------------------------------------------- title fill ----

namespace {
// Whether the text holds a Chinese character (U+4E00..U+9FFF, three bytes in UTF-8).
bool has_chinese(std::string_view text) {
  // Only lead bytes are checked, with the second byte needed only to cut off the low end under
  // 0xE4; a string shorter than three bytes is never Chinese.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 >= 0xE4 && b0 <= 0xE9 && (b0 != 0xE4 || b1 >= 0xB8)) return true;
  }
  return false;
}
}  // namespace

std::vector<TitleToTranslate> ProductAdmin::titles_to_translate(std::string_view target,
                                                                std::int64_t limit) const {
  return db_.read([&](Connection& c) {
    std::vector<TitleToTranslate> list;
    auto stmt = c.prepare("SELECT id, title, title_en FROM supplier_items WHERE active = 1 ORDER BY id");
    // Items are scanned in id order and the scan stops once limit entries are collected. "en"
    // looks for a blank English title, and any other target looks for a title without Chinese.
    while (stmt.step() && static_cast<std::int64_t>(list.size()) < limit) {
      TitleToTranslate item{stmt.integer(0), stmt.text(1), stmt.optional_text(2)};
      bool missing =
          target == "en" ? !item.title_en || trimmed(*item.title_en).empty() : !has_chinese(item.title);
      if (missing) list.push_back(std::move(item));
    }
    return list;
  });
}

std::int64_t ProductAdmin::titles_left(std::string_view target) const {
  // Counting through the same scan keeps both calls in agreement, but only up to 1,000,000 items.
  return static_cast<std::int64_t>(titles_to_translate(target, 1'000'000).size());
}

void ProductAdmin::set_translated_title(std::int64_t item_id, std::string_view target,
                                        const std::string& text) {
  db_.write([&](Connection& c) {
    if (target == "en") {
      auto update = c.prepare("UPDATE supplier_items SET title_en = ?2 WHERE id = ?1");
      update.bind(1, item_id).bind(2, text).run();
    } else {
      // The English title it had stays, as the English title.
      auto update = c.prepare(
          "UPDATE supplier_items SET title_en = COALESCE(NULLIF(title_en, ''), title), title = ?2 WHERE id = "
          "?1");
      update.bind(1, item_id).bind(2, text).run();
    }
  });
}

// ------------------------------------------------------------ bindings ----

std::vector<Binding> ProductAdmin::bindings(std::int64_t product_id) const {
  return db_.read([&](Connection& c) {
    // Variant labels come from any product_variants row that carries the same logical_variant_id.
    // This holds for both numeric and textual ids, since LIMIT 1 takes the first row found.
    auto stmt = c.prepare(
        "SELECT b.id, c.code, c.label_zh, c.label_en, s.code, s.label_zh, s.label_en, b.supplier_id, "
        "sp.name, "
        "b.logical_variant_id, "
        "(SELECT v.label_zh FROM product_variants v WHERE v.logical_variant_id = b.logical_variant_id LIMIT "
        "1), "
        "(SELECT v.label_en FROM product_variants v WHERE v.logical_variant_id = b.logical_variant_id LIMIT "
        "1) "
        "FROM product_bindings b JOIN platform_categories c ON c.id = b.category_id "
        "LEFT JOIN platform_subcategories s ON s.id = b.subcategory_id JOIN suppliers sp ON sp.id = "
        "b.supplier_id "
        "WHERE b.product_id = ?1 ORDER BY b.id");
    stmt.bind(1, product_id);
    std::vector<Binding> list;
    while (stmt.step()) {
      Binding b;
      b.id = stmt.integer(0);
      b.category = stmt.text(1);
      b.category_label_zh = stmt.optional_text(2);
      b.category_label_en = stmt.optional_text(3);
      b.subcategory = stmt.optional_text(4);
      b.subcategory_label_zh = stmt.optional_text(5);
      b.subcategory_label_en = stmt.optional_text(6);
      b.supplier_id = stmt.integer(7);
      b.supplier_name = stmt.text(8);
      b.variant_external_id = stmt.optional_text(9);
      b.variant_label_zh = stmt.optional_text(10);
      b.variant_label_en = stmt.optional_text(11);
      // The first binding by id is primary, matching insert_binding, where the first binding sets
      // the product's category.
      b.is_primary = list.empty();
      list.push_back(std::move(b));
    }
    return list;
  });
}

namespace {

// Adds a binding and reprices the product; inside the caller's write.
std::int64_t insert_binding(Connection& c, const BindingFields& fields) {
  // These shape checks need no database, so they run before any lookup.
  if (fields.logical_variant_id && !fields.subcategory)
    throw Refusal(Reason::invalid, "绑定款式前请先选择子分类");
  if (is_umbrella(fields.category) && !fields.subcategory)
    throw Refusal(Reason::invalid, "该平台需要选择子分类");
  if (!product_exists(c, fields.product_id))
    throw Refusal(Reason::not_found, "商品 #" + std::to_string(fields.product_id) + " 不存在");
  require_supplier(c, fields.supplier_id);
  std::int64_t category_id = 0;
  {
    auto stmt = c.prepare("SELECT id FROM platform_categories WHERE code = ?1");
    stmt.bind(1, fields.category);
    if (!stmt.step()) throw Refusal(Reason::not_found, "分类「" + fields.category + "」不存在");
    category_id = stmt.integer(0);
  }
  std::optional<std::int64_t> subcategory_id;
  if (fields.subcategory) {
    auto stmt = c.prepare("SELECT id FROM platform_subcategories WHERE category_id = ?1 AND code = ?2");
    stmt.bind(1, category_id).bind(2, *fields.subcategory);
    if (!stmt.step()) throw Refusal(Reason::not_found, "子分类「" + *fields.subcategory + "」不存在");
    subcategory_id = stmt.integer(0);
  }
  // An id that is not a numbered logical variant must already appear on some product variant. This
  // is how older textual ids stay bindable.
  if (fields.logical_variant_id && !bound_variant(c, fields.logical_variant_id)) {
    auto stmt = c.prepare("SELECT 1 FROM product_variants WHERE logical_variant_id = ?1 LIMIT 1");
    stmt.bind(1, *fields.logical_variant_id);
    if (!stmt.step()) throw Refusal(Reason::not_found, "款式「" + *fields.logical_variant_id + "」不存在");
  }
  {
    auto same = c.prepare(
        "SELECT 1 FROM product_bindings WHERE product_id = ?1 AND supplier_id = ?2 AND category_id = ?3 "
        "AND subcategory_id IS ?4 AND logical_variant_id IS ?5");
    same.bind(1, fields.product_id).bind(2, fields.supplier_id).bind(3, category_id);
    same.bind(4, subcategory_id).bind(5, fields.logical_variant_id);
    if (same.step()) throw Refusal(Reason::conflict, "该绑定已存在");
  }
  auto insert = c.prepare(
      "INSERT INTO product_bindings (product_id, supplier_id, category_id, subcategory_id, "
      "logical_variant_id, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  insert.bind(1, fields.product_id).bind(2, fields.supplier_id).bind(3, category_id);
  insert.bind(4, subcategory_id).bind(5, fields.logical_variant_id).bind(6, store::now_ms()).run();
  std::int64_t id = c.last_insert_id();
  // The product now belongs to the platform (its first binding decides).
  auto owner = c.prepare(
      "UPDATE products SET category = COALESCE(category, ?2), subcategory = COALESCE(subcategory, ?3), "
      "supplier_id = COALESCE(supplier_id, ?4) WHERE id = ?1");
  owner.bind(1, fields.product_id).bind(2, fields.category).bind(3, fields.subcategory);
  owner.bind(4, fields.supplier_id).run();
  rebuild_prices(c, fields.product_id);
  return id;
}

}  // namespace

std::int64_t ProductAdmin::add_binding(const BindingFields& fields) {
  return db_.write([&](Connection& c) { return insert_binding(c, fields); });
}

// Builds a new product and its first binding in one write. All input checks run before the write
// starts.
std::int64_t ProductAdmin::create_assisted(const AssistedProduct& product) {
  std::string title = trimmed(product.title_zh);
  if (title.empty()) throw Refusal(Reason::invalid, "商品标题不能为空");
  if (trimmed(product.image).empty())
    throw Refusal(Reason::invalid, "请先选择或生成商品图(AI 预选 / AI 生图 / 上传)");
  if (!(product.markup_ratio > 0 && product.markup_ratio <= kMaxRatio))
    throw Refusal(Reason::invalid, "售价倍率必须大于零");
  if (!(product.origin_ratio >= 1 && product.origin_ratio <= kMaxRatio))
    throw Refusal(Reason::invalid, "原价倍率不能小于 1");
  std::string segments = checked_segments(product.segments);
  auto keywords = nlohmann::json::parse(product.keywords, nullptr, false);
  if (!keywords.is_array()) throw Refusal(Reason::invalid, "关键词必须是列表");
  std::string zh, en;
  // The segments are re-parsed from the checked form. Non-empty zh texts are joined with blank
  // lines into the description, and en texts likewise, for example "A" and "B" giving "A\n\nB".
  for (const auto& segment : nlohmann::json::parse(segments)) {
    for (auto [key, out] : {std::pair{"zh", &zh}, std::pair{"en", &en}}) {
      std::string text = trimmed(segment.value(key, ""));
      if (text.empty()) continue;
      if (!out->empty()) *out += "\n\n";
      *out += text;
    }
  }
  // At least one segment must carry Chinese text; English stays none when no segment has any.
  if (zh.empty()) throw Refusal(Reason::invalid, "商品描述不能为空");
  double rate = settings_.exchange_rate();
  if (!(rate > 0)) rate = shop::kDefaultExchangeRate;
  return db_.write([&](Connection& c) -> std::int64_t {
    {
      auto same = c.prepare("SELECT id FROM products WHERE title = ?1");
      same.bind(1, title);
      if (same.step())
        throw Refusal(Reason::conflict,
                      "已有同名商品「" + title + "」(#" + std::to_string(same.integer(0)) + ")");
    }
    auto insert = c.prepare(
        "INSERT INTO products (kind, title, title_en, image, pay_type, description_md, description_md_en, "
        "content_segments, keywords, price_cents, origin_price_cents, pool_key, markup_ratio, origin_ratio, "
        "created_at, sort_order) VALUES ('legacy', ?1, ?2, ?3, '自动发货', ?4, ?5, ?6, ?7, 0, 0, '', ?8, ?9, "
        "?10, "
        "(SELECT COALESCE(MAX(sort_order), 0) + 1 FROM products))");
    insert.bind(1, title).bind(2, product.title_en).bind(3, trimmed(product.image)).bind(4, zh);
    insert.bind(5, en.empty() ? std::optional<std::string>() : std::optional(en)).bind(6, segments);
    insert.bind(7, keywords.dump()).bind(8, product.markup_ratio).bind(9, product.origin_ratio);
    insert.bind(10, store::now_ms()).run();
    std::int64_t id = c.last_insert_id();
    auto pool = c.prepare("UPDATE products SET pool_key = 'base-' || id WHERE id = ?1");
    pool.bind(1, id).run();
    // The binding is given the new id, whatever product id the caller set.
    BindingFields binding = product.binding;
    binding.product_id = id;
    insert_binding(c, binding);
    // Its own single price, for when it sells nothing bound: the cheapest bound price, in yuan.
    auto price = c.prepare(
        "UPDATE products SET price_cents = COALESCE((SELECT CAST(ROUND(MIN(COALESCE(v.sell_price_cents, "
        "t.sell_price_cents)) * ?2) AS INTEGER) FROM product_types t LEFT JOIN product_variants v ON "
        "v.type_id = t.id "
        "WHERE t.product_id = ?1), 0), origin_price_cents = COALESCE((SELECT CAST(ROUND(MIN(COALESCE("
        "v.origin_price_cents, t.origin_price_cents)) * ?2) AS INTEGER) FROM product_types t LEFT JOIN "
        "product_variants v ON v.type_id = t.id WHERE t.product_id = ?1), 0) WHERE id = ?1");
    price.bind(1, id).bind(2, rate).run();
    return id;
  });
}

// The product is repriced after the binding is gone; removing its last binding clears its derived
// types and may turn it back into a single-price product.
void ProductAdmin::remove_binding(std::int64_t binding_id) {
  db_.write([&](Connection& c) {
    std::int64_t product_id = 0;
    {
      auto stmt = c.prepare("SELECT product_id FROM product_bindings WHERE id = ?1");
      stmt.bind(1, binding_id);
      if (!stmt.step()) throw Refusal(Reason::not_found, "绑定 #" + std::to_string(binding_id) + " 不存在");
      product_id = stmt.integer(0);
    }
    auto drop = c.prepare("DELETE FROM product_bindings WHERE id = ?1");
    drop.bind(1, binding_id).run();
    rebuild_prices(c, product_id);
  });
}

}  // namespace morvik::catalogue
