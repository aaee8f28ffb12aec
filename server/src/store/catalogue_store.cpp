/*
 * Reads the storefront catalogue from the SQLite database and keeps the stock bookkeeping that
 * purchases need. Listing calls run inside db_.read and build products through load_product, then
 * load_types, then load_variants. Stock comes from one of three places: unsold credentials in a
 * pool, the live stock of a logical variant's members, or a variant's direct_stock. find_unit
 * turns a buyer's query into a priced unit with its pool key and order limits. The claim, reserve,
 * release and direct/supplier stock calls take the caller's Connection and throw unless a
 * transaction is open. A credential moves from unsold (order_id NULL) to reserved (order_id set,
 * sold_at NULL) to sold (sold_at set).
 */
#include "store/catalogue_store.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shop/money.hpp"

namespace morvik::store {

// Every mode other than Direct is named "pool".
const char* sourcing_mode_name(SourcingMode mode) {
  return mode == SourcingMode::Direct ? "direct" : "pool";
}

namespace {

// Reads four adjacent nullable text columns starting at first_column, in zh, en, ja, ko order.
// Each SELECT that uses it lists its columns in that order.
LocalisedText localised(const Statement& stmt, int first_column) {
  return {stmt.optional_text(first_column), stmt.optional_text(first_column + 1),
          stmt.optional_text(first_column + 2), stmt.optional_text(first_column + 3)};
}

// A pool key names one pool, or "lv/" + id: a logical variant's pool, the
// pools of its enabled members together (what each supplier delivered).
#define IN_POOL(param)                                                \
  "pool_key IN (SELECT " param                                        \
  " UNION ALL SELECT i.pool_key FROM logical_variant_members m JOIN " \
  "supplier_items i ON i.id = m.external_id WHERE " param             \
  " GLOB 'lv/[0-9]*' AND m.lv_id = "                                  \
  "CAST(substr(" param ", 4) AS INTEGER) AND i.active = 1 AND i.pool_key IS NOT NULL)"

// Counts credentials with no order. For a plain key that is one pool. For "lv/12", substr(key, 4)
// gives "12", and the count covers credentials stored under "lv/12" itself plus the pools of
// logical variant 12's active members. COUNT always returns one row, so the step result is not
// checked.
std::int64_t unsold_count(Connection& c, std::string_view pool_key) {
  auto stmt = c.prepare("SELECT COUNT(*) FROM credentials WHERE " IN_POOL("?1") " AND order_id IS NULL");
  stmt.bind(1, pool_key);
  stmt.step();
  return stmt.integer(0);
}

// A variant made of a supplier item ("a-" + id) that belongs to a logical
// variant sells as that variant does: its own selling mode, else its
// subcategory's. In pool mode it sells from the variant's pool.
struct Sourcing {
  // The logical variant's own mode, else its subcategory's, else "pool".
  SourcingMode mode;
  // Always "lv/" followed by the logical variant id, never the item's own pool_key.
  std::string pool_key;
};
// Only "a-" ids are looked up, matched as 'a-' || supplier_items.id. Example: an item in logical
// variant 7 with no variant mode and a subcategory mode of 'direct' gives {Direct, "lv/7"}. Only
// the first joined row is read.
std::optional<Sourcing> supplier_item_sourcing(Connection& c, std::string_view external_id) {
  if (!external_id.starts_with("a-")) return std::nullopt;
  auto stmt = c.prepare(
      "SELECT m.lv_id, COALESCE(v.sourcing_mode, s.sourcing_mode, 'pool'), i.pool_key FROM supplier_items i "
      "LEFT JOIN logical_variant_members m ON m.external_id = i.id "
      "LEFT JOIN logical_variants v ON v.id = m.lv_id "
      "LEFT JOIN platform_categories c ON c.code = i.category "
      "LEFT JOIN platform_subcategories s ON s.category_id = c.id AND s.code = i.subcategory "
      "WHERE 'a-' || i.id = ?1");
  stmt.bind(1, external_id);
  // An item in no logical variant keeps the variant row's own selling mode.
  if (!stmt.step() || !stmt.optional_integer(0)) return std::nullopt;
  return Sourcing{stmt.text(1) == "direct" ? SourcingMode::Direct : SourcingMode::Pool,
                  "lv/" + std::to_string(*stmt.optional_integer(0))};
}

// A product variant that sells a whole logical variant has what its
// enabled members have, read now: their local pools and supplier stock.
std::int64_t logical_variant_stock(Connection& c, const std::string& lv_id) {
  // For each active member, adds its supplier stock (negative counted as 0) to its unsold local
  // credentials. Example: members with total_stock 5 and -2, where the first has 3 unsold
  // credentials, give 5 + 3 + 0 = 8. With no members, COALESCE yields 0. lv_id arrives as text and
  // is cast in SQL.
  auto stmt = c.prepare(
      "SELECT COALESCE(SUM(MAX(i.total_stock, 0) + (SELECT COUNT(*) FROM credentials k WHERE k.pool_key = "
      "i.pool_key AND k.order_id IS NULL)), 0) FROM logical_variant_members m JOIN supplier_items i ON "
      "i.id = m.external_id WHERE m.lv_id = CAST(?1 AS INTEGER) AND i.active = 1");
  stmt.bind(1, lv_id);
  stmt.step();
  return stmt.integer(0);
}

// The variants of one type, with their stock.
std::vector<ProductVariant> load_variants(Connection& c, std::int64_t type_id) {
  auto stmt = c.prepare(
      "SELECT id, external_id, logical_variant_id, label_zh, label_en, label_ja, label_ko, desc_zh, desc_en, "
      "sell_price_cents, origin_price_cents, sourcing_mode, pool_key, direct_stock, max_orderable_qty "
      "FROM product_variants WHERE type_id = ?1 ORDER BY sort_order, id");
  stmt.bind(1, type_id);
  std::vector<ProductVariant> list;
  // Runs parallel to list: pools[i] is the pool key for list[i], used by the stock pass below.
  std::vector<std::string> pools;
  while (stmt.step()) {
    ProductVariant v;
    v.id = stmt.integer(0);
    v.external_id = stmt.text(1);
    v.logical_variant_id = stmt.optional_text(2);
    v.label = localised(stmt, 3);
    v.desc_zh = stmt.optional_text(7);
    v.desc_en = stmt.optional_text(8);
    v.sell_price_cents = stmt.optional_integer(9);
    v.origin_price_cents = stmt.optional_integer(10);
    v.sourcing_mode = stmt.text(11) == "direct" ? SourcingMode::Direct : SourcingMode::Pool;
    // The row's own pool key. A supplier-backed variant in a logical variant has it replaced just
    // below.
    pools.push_back(stmt.text(12));
    // Starts as direct_stock. Only direct variants that are not "lv-" variants keep this value;
    // the second loop overwrites the rest.
    v.stock = stmt.integer(13);
    if (auto sourcing = supplier_item_sourcing(c, v.external_id)) {
      v.sourcing_mode = sourcing->mode;
      pools.back() = sourcing->pool_key;
    }
    // Pool variants leave max_orderable_qty unset, so find_unit caps them by stock alone.
    if (v.sourcing_mode == SourcingMode::Direct) v.max_orderable_qty = stmt.optional_integer(14);
    list.push_back(std::move(v));
  }
  // Stock lookups run after every row has been read. An "lv-" variant with a logical variant id
  // gets its members' live stock whatever its mode. Other pool variants count unsold credentials
  // in pools[i]. Direct variants keep direct_stock.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].external_id.starts_with("lv-") && list[i].logical_variant_id) {
      list[i].stock = logical_variant_stock(c, *list[i].logical_variant_id);
    } else if (list[i].sourcing_mode == SourcingMode::Pool) {
      list[i].stock = unsold_count(c, pools[i]);
    }
  }
  return list;
}

// The base segments ({id, zh, en} list) with each override map applied in
// turn, later maps winning; nothing when there are no segments or no map
// changes one. Languages without an override text read the English.
std::optional<LocalisedText> overridden(const std::optional<std::string>& segments_text,
                                        const std::vector<std::string>& override_texts) {
  // Parsing with exceptions off returns a discarded value on bad JSON. That value is neither array
  // nor object, so bad segments give nullopt and a bad map is dropped.
  if (!segments_text) return std::nullopt;
  auto segments = nlohmann::json::parse(*segments_text, nullptr, false);
  if (!segments.is_array()) return std::nullopt;
  std::vector<nlohmann::json> maps;
  for (const auto& text : override_texts) {
    auto map = nlohmann::json::parse(text, nullptr, false);  // unreadable reads as empty
    if (map.is_object() && !map.empty()) maps.push_back(std::move(map));
  }
  // With no usable map the caller keeps its stored text unchanged.
  if (maps.empty()) return std::nullopt;
  auto text_of = [](const nlohmann::json& entry, const char* locale) {
    auto it = entry.find(locale);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string zh, en, ja, ko;
  // Joins parts with a blank line and skips empty ones, so a segment with no text in a language
  // leaves no stray separator.
  auto append = [](std::string& out, const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += part;
  };
  for (const auto& segment : segments) {
    if (!segment.is_object()) continue;
    // A segment without an id uses "", so only a map entry keyed "" could override it.
    std::string id = segment.value("id", "");
    // A base entry carries only zh and en. ja and ko text can come only from an override entry.
    nlohmann::json entry = {{"zh", text_of(segment, "zh")}, {"en", text_of(segment, "en")}};
    // An override entry replaces the whole segment, and a later map replaces an earlier one.
    // Example: category {"s1":{"en":"A"}} then subcategory {"s1":{"en":"B","ja":"C"}} gives en
    // "B", ja "C", ko "B" by fallback, and no zh for s1.
    for (const auto& map : maps)
      if (auto it = map.find(id); it != map.end() && it->is_object()) entry = *it;
    std::string seg_en = text_of(entry, "en");
    append(zh, text_of(entry, "zh"));
    append(en, seg_en);
    auto seg_ja = text_of(entry, "ja"), seg_ko = text_of(entry, "ko");
    append(ja, seg_ja.empty() ? seg_en : seg_ja);
    append(ko, seg_ko.empty() ? seg_en : seg_ko);
  }
  return LocalisedText{zh, en, ja, ko};
}

// Appends exactly one entry to sub_overrides per returned type, in the same order; the entry is
// "{}" when the subcategory has no override. Types under a disabled subcategory are skipped. Types
// whose subcategory has no row are kept.
std::vector<ProductType> load_types(Connection& c, std::int64_t product_id,
                                    std::vector<std::string>& sub_overrides) {
  std::vector<ProductType> types;
  {
    auto stmt = c.prepare(
        "SELECT t.id, t.subcategory, t.label_zh, t.label_en, t.label_ja, t.label_ko, t.sell_price_cents, "
        "t.origin_price_cents, t.min_order_qty, t.order_step, t.content, t.content_en, t.content_ja, "
        "t.content_ko, s.min_order_qty, s.order_step, s.content_override "
        "FROM product_types t JOIN products p ON p.id = t.product_id "
        "LEFT JOIN platform_categories c ON c.code = p.category "
        "LEFT JOIN platform_subcategories s ON s.category_id = c.id AND s.code = t.subcategory "
        "WHERE t.product_id = ?1 AND (s.id IS NULL OR s.enabled = 1) ORDER BY t.sort_order, t.id");
    stmt.bind(1, product_id);
    while (stmt.step()) {
      ProductType t;
      t.id = stmt.integer(0);
      t.key = stmt.text(1);
      t.label = localised(stmt, 2);
      t.sell_price_cents = stmt.integer(6);
      t.origin_price_cents = stmt.optional_integer(7);
      t.min_order_qty = stmt.integer(8);
      t.order_step = stmt.integer(9);
      // The subcategory's order rule, where staff set one, wins over the type's own.
      if (!stmt.is_null(14) && (stmt.integer(14) > 1 || stmt.integer(15) > 1)) {
        t.min_order_qty = stmt.integer(14);
        t.order_step = stmt.integer(15);
      }
      t.content = localised(stmt, 10);
      // load_product compares this entry against "{}" to decide whether the type gets subcategory
      // content.
      sub_overrides.push_back(stmt.optional_text(16).value_or("{}"));
      types.push_back(std::move(t));
    }
  }
  // Variants are loaded only after the type statement's scope has closed.
  for (auto& t : types) {
    t.variants = load_variants(c, t.id);
    for (const auto& v : t.variants) t.stock += v.stock;
  }
  return types;
}

// Returns nullopt when the product is missing, inactive, or in a disabled category. A product
// whose category has no row still loads.
std::optional<Product> load_product(Connection& c, std::int64_t id) {
  Product p;
  std::string pool_key, category_override;
  std::optional<std::string> segments;
  {
    auto stmt = c.prepare(
        "SELECT id, kind, title, title_en, category, icon, pay_type, description_md, description_md_en, "
        "description_md_ja, description_md_ko, price_cents, origin_price_cents, pool_key, content_segments, "
        "(SELECT content_override FROM platform_categories c WHERE c.code = products.category) "
        "FROM products WHERE id = ?1 AND active = 1 AND "
        "NOT EXISTS (SELECT 1 FROM platform_categories c WHERE c.code = products.category AND c.enabled = "
        "0)");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    p.id = stmt.integer(0);
    p.kind = stmt.text(1) == "social" ? ProductKind::Social : ProductKind::Legacy;
    p.title = stmt.text(2);
    p.title_en = stmt.optional_text(3);
    p.category = stmt.optional_text(4);
    p.icon = stmt.optional_text(5);
    p.pay_type = stmt.optional_text(6);
    p.description = localised(stmt, 7);
    // A null price reads as 0.
    p.price_cents = stmt.is_null(11) ? 0 : stmt.integer(11);
    p.origin_price_cents = stmt.optional_integer(12);
    pool_key = stmt.text(13);
    segments = stmt.optional_text(14);
    category_override = stmt.optional_text(15).value_or("{}");
  }
  // Staff's content overrides replace base segments: the category's in the
  // description, a subcategory's (over the category's) in its type's content.
  if (auto text = overridden(segments, {category_override})) p.description = *text;
  // A social product's type gets overridden content only when its subcategory has an override. The
  // category map goes first, so the subcategory wins segment by segment. A legacy product's stock
  // is the unsold count of its pool.
  if (p.kind == ProductKind::Social) {
    std::vector<std::string> sub_overrides;
    p.types = load_types(c, p.id, sub_overrides);
    for (std::size_t i = 0; i < p.types.size(); ++i)
      if (auto text = overridden(segments, {category_override, sub_overrides[i]});
          text && sub_overrides[i] != "{}")
        p.types[i].content = *text;
  } else
    p.stock = unsold_count(c, pool_key);
  return p;
}

// Returns an empty key when the product row is missing.
std::string legacy_pool_key(Connection& c, std::int64_t product_id) {
  auto stmt = c.prepare("SELECT pool_key FROM products WHERE id = ?1");
  stmt.bind(1, product_id);
  return stmt.step() ? stmt.text(0) : std::string();
}

// Makes the same choice as load_variants: a supplier-backed variant in a logical variant sells
// from "lv/<id>", any other from its row's pool_key. Claims therefore draw from the pool that
// stock was counted on. Returns empty when the variant is missing.
std::string variant_pool_key(Connection& c, std::int64_t variant_id) {
  auto stmt = c.prepare("SELECT pool_key, external_id FROM product_variants WHERE id = ?1");
  stmt.bind(1, variant_id);
  if (!stmt.step()) return {};
  if (auto sourcing = supplier_item_sourcing(c, stmt.text(1))) return sourcing->pool_key;
  return stmt.text(0);
}

// What keeps a supplier item off the storefront and out of orders: its
// logical variant is switched off or awaits review, or staff took the item
// out of every variant. The list shows each variant once, by its primary.
#define LOGICAL_VARIANT_HIDES "(v.id IS NULL OR v.enabled = 0 OR v.status = 'pending_review')"

// Column order must match the supplier_items SELECTs in active_items and supplier_item.
SupplierItem read_supplier_item(const Statement& stmt) {
  SupplierItem s;
  s.id = stmt.integer(0);
  s.title = stmt.text(1);
  s.title_en = stmt.optional_text(2);
  s.category = stmt.optional_text(3);
  s.subcategory = stmt.optional_text(4);
  s.pay_type = stmt.optional_text(5);
  s.icon = stmt.optional_text(6);
  s.min_price_cents = stmt.integer(7);
  s.max_price_cents = stmt.optional_integer(8);
  s.total_stock = stmt.integer(9);
  s.rating = stmt.real(10);
  s.reject_rate = stmt.real(11);
  return s;
}

// sqlite3_get_autocommit is nonzero when no transaction is open. The error names the calling
// operation.
void require_transaction(Connection& c, const char* what) {
  // Outside a transaction two claims could interleave; the caller must hold the writer.
  if (sqlite3_get_autocommit(c.handle())) throw StoreError(std::string(what) + " needs a write transaction");
}

}  // namespace

// -------------------------------------------------------------- listing ----

std::vector<PlatformCategory> CatalogueStore::platform_categories() const {
  // Lists only enabled categories, in staff order.
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT code, icon, label_zh, label_en, label_ja, label_ko FROM platform_categories WHERE enabled = "
        "1 "
        "ORDER BY sort_order, id");
    std::vector<PlatformCategory> list;
    while (stmt.step())
      list.push_back({stmt.text(0), stmt.text(1), stmt.optional_text(2), stmt.optional_text(3),
                      stmt.optional_text(4), stmt.optional_text(5)});
    return list;
  });
}

// Rows are sorted by category code, so each platform's rows are adjacent and fold into one group.
// Example: rows (x,a), (x,b), (y,c) give two groups, x with a and b, and y with c.
std::vector<PlatformSubcategories> CatalogueStore::platform_subcategories() const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT c.code, s.code, s.label_zh, s.label_en, s.label_ja, s.label_ko FROM platform_subcategories s "
        "JOIN platform_categories c ON c.id = s.category_id WHERE c.enabled = 1 AND s.enabled = 1 "
        // A subcategory that only groups our own product types is the
        // console's; the storefront's filter lists the marketplace's.
        "AND NOT EXISTS (SELECT 1 FROM product_types t JOIN products p ON p.id = t.product_id "
        "WHERE p.category = c.code AND t.subcategory = s.code) "
        "ORDER BY c.code, s.sort_order, s.id");
    std::vector<PlatformSubcategories> list;
    while (stmt.step()) {
      std::string platform = stmt.text(0);
      // Starts a new group only when the code changes, which relies on the ORDER BY above.
      if (list.empty() || list.back().platform != platform) list.push_back({platform, {}});
      list.back().subcategories.push_back({stmt.text(1), stmt.optional_text(2), stmt.optional_text(3),
                                           stmt.optional_text(4), stmt.optional_text(5)});
    }
    return list;
  });
}

// Lists own products first, then supplier items. A rate of zero or less falls back to the default.
std::vector<CatalogueItem> CatalogueStore::active_items(double exchange_rate) const {
  return db_.read([&](Connection& c) {
    std::vector<std::int64_t> ids;
    {
      auto stmt = c.prepare(
          "SELECT id FROM products WHERE active = 1 AND "
          "NOT EXISTS (SELECT 1 FROM platform_categories c WHERE c.code = products.category AND c.enabled = "
          "0)"
          " ORDER BY sort_order, id");  // staff's manual order
      while (stmt.step()) ids.push_back(stmt.integer(0));
    }
    std::vector<CatalogueItem> list;
    for (auto id : ids) {
      auto product = load_product(c, id);
      // load_product rechecks active and category state, so a product that fails those checks is
      // skipped.
      if (!product) continue;
      CatalogueItem item;
      item.id = "d-" + std::to_string(product->id);
      item.title = product->title;
      item.title_en = product->title_en;
      item.category = product->category;
      item.pay_type = product->pay_type;
      item.icon = product->icon;
      item.source = "domestic";
      if (product->kind == ProductKind::Legacy) {
        // Sold in yuan; the catalogue lists every price in dollars. Not rounded
        // to cents, so that the card's yuan price (dollars × rate) is the true one.
        double rate = exchange_rate > 0 ? exchange_rate : shop::kDefaultExchangeRate;
        // Example: a price of 14.00 yuan at rate 7 lists as 2.00.
        item.min_price = shop::decimal(product->price_cents) / rate;
        item.total_stock = product->stock;
      } else {
        // The range covers every variant's price (its own, else the type's), and a type with no
        // variants adds its own price. Example: type price 500 with variants at 300 and unset
        // gives low 300 and high 500. No types at all lists a price of 0.
        std::optional<std::int64_t> low, high;
        for (const auto& type : product->types) {
          item.total_stock += type.stock;
          std::vector<std::int64_t> prices;
          for (const auto& v : type.variants)
            prices.push_back(v.sell_price_cents.value_or(type.sell_price_cents));
          if (prices.empty()) prices.push_back(type.sell_price_cents);
          for (auto p : prices) {
            low = low ? std::min(*low, p) : p;
            high = high ? std::max(*high, p) : p;
          }
        }
        item.min_price = shop::decimal(low.value_or(0));
        // max_price is set only when the range is not a single price.
        if (high && low && *high > *low) item.max_price = shop::decimal(*high);
      }
      list.push_back(std::move(item));
    }
    // A supplier item shows only if it is active, its category and subcategory are not disabled,
    // and no logical-variant membership hides it. Within one logical variant only members at the
    // lowest position show. Example: positions 1, 2 and 3 list only the position-1 item, and two
    // items tied at the lowest position both show.
    auto stmt = c.prepare(
        "SELECT id, title, title_en, category, subcategory, pay_type, icon, min_price_cents, "
        "max_price_cents, "
        "total_stock, rating, reject_rate FROM supplier_items WHERE active = 1 AND "
        "NOT EXISTS (SELECT 1 FROM platform_categories c WHERE c.code = supplier_items.category AND "
        "c.enabled = 0) "
        "AND NOT EXISTS (SELECT 1 FROM platform_subcategories s JOIN platform_categories c ON c.id = "
        "s.category_id "
        "WHERE c.code = supplier_items.category AND s.code = supplier_items.subcategory AND s.enabled = 0) "
        "AND "
        "NOT EXISTS (SELECT 1 FROM logical_variant_members m LEFT JOIN logical_variants v ON v.id = m.lv_id "
        "WHERE m.external_id = supplier_items.id AND (" LOGICAL_VARIANT_HIDES
        " OR m.position > "
        "(SELECT MIN(p.position) FROM logical_variant_members p WHERE p.lv_id = m.lv_id)))"
        " ORDER BY id");
    while (stmt.step()) {
      auto s = read_supplier_item(stmt);
      CatalogueItem item;
      // The "a-" prefix is what supplier_item_sourcing matches, and "d-" marks own products.
      item.id = "a-" + std::to_string(s.id);
      item.title = s.title;
      item.title_en = s.title_en;
      item.category = s.category;
      item.subcategory = s.subcategory;
      item.pay_type = s.pay_type;
      item.icon = s.icon;
      item.source = "accs";
      item.min_price = shop::decimal(s.min_price_cents);
      if (s.max_price_cents) item.max_price = shop::decimal(*s.max_price_cents);
      item.total_stock = s.total_stock;
      item.rating = s.rating;
      item.reject_rate = s.reject_rate;
      list.push_back(std::move(item));
    }
    return list;
  });
}

std::optional<Product> CatalogueStore::product(std::int64_t id) const {
  return db_.read([&](Connection& c) { return load_product(c, id); });
}

// Applies the listing's filters except the lowest-position rule, so a non-primary member can still
// be fetched by id.
std::optional<SupplierItem> CatalogueStore::supplier_item(std::int64_t id) const {
  return db_.read([&](Connection& c) -> std::optional<SupplierItem> {
    auto stmt = c.prepare(
        "SELECT id, title, title_en, category, subcategory, pay_type, icon, min_price_cents, "
        "max_price_cents, "
        "total_stock, rating, reject_rate FROM supplier_items WHERE id = ?1 AND active = 1 AND "
        "NOT EXISTS (SELECT 1 FROM platform_categories c WHERE c.code = supplier_items.category AND "
        "c.enabled = 0) "
        "AND NOT EXISTS (SELECT 1 FROM platform_subcategories s JOIN platform_categories c ON c.id = "
        "s.category_id "
        "WHERE c.code = supplier_items.category AND s.code = supplier_items.subcategory AND s.enabled = 0) "
        "AND "
        "NOT EXISTS (SELECT 1 FROM logical_variant_members m LEFT JOIN logical_variants v ON v.id = m.lv_id "
        "WHERE m.external_id = supplier_items.id AND " LOGICAL_VARIANT_HIDES ")");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return read_supplier_item(stmt);
  });
}

std::vector<RecentPurchase> CatalogueStore::recent_purchases(std::int64_t limit) const {
  return db_.read([&](Connection& c) {
    // Newest first; rows with the same created_at are ordered by id.
    auto stmt = c.prepare(
        "SELECT email, quantity, title, title_en FROM recent_purchases ORDER BY created_at DESC, id DESC "
        "LIMIT ?1");
    stmt.bind(1, limit);
    std::vector<RecentPurchase> list;
    while (stmt.step())
      list.push_back({stmt.optional_text(0), stmt.integer(1), stmt.text(2), stmt.optional_text(3)});
    return list;
  });
}

// ------------------------------------------------------------ purchases ----

std::optional<PurchasableUnit> CatalogueStore::find_unit(const UnitQuery& query) const {
  return db_.read([&](Connection& c) { return find_unit(c, query); });
}

// Runs on the caller's connection, so it also works inside a purchase transaction. Returns nullopt
// for an unknown product.
std::optional<PurchasableUnit> CatalogueStore::find_unit(Connection& c, const UnitQuery& query) {
  auto product = load_product(c, query.product_id);
  if (!product) return std::nullopt;
  PurchasableUnit unit;
  unit.product_id = product->id;
  unit.kind = product->kind;
  unit.title = product->title;
  unit.title_en = product->title_en;

  if (product->kind == ProductKind::Legacy) {
    unit.unit_price_cents = product->price_cents;
    unit.currency = "CNY";
    unit.sourcing_mode = SourcingMode::Pool;
    unit.pool_key = legacy_pool_key(c, product->id);
    unit.stock = product->stock;
    // Example: with stock 3 and a larger per-order cap, 3 can be ordered.
    unit.max_orderable_qty = std::min(product->stock, kLegacyMaxPerOrder);
    return unit;
  }

  // A social unit needs both a type key and a variant external id, and each must match one loaded
  // for the product.
  if (!query.product_type || !query.variant_external_id) return std::nullopt;
  auto type = std::find_if(product->types.begin(), product->types.end(),
                           [&](const ProductType& t) { return t.key == *query.product_type; });
  if (type == product->types.end()) return std::nullopt;
  auto variant = std::find_if(type->variants.begin(), type->variants.end(), [&](const ProductVariant& v) {
    return v.external_id == *query.variant_external_id;
  });
  if (variant == type->variants.end()) return std::nullopt;

  unit.product_type = type->key;
  unit.variant_external_id = variant->external_id;
  unit.logical_variant_id = variant->logical_variant_id;
  unit.variant_id = variant->id;
  unit.type_label = type->label;
  unit.variant_label = variant->label;
  // The variant's price wins over the type's.
  unit.unit_price_cents = variant->sell_price_cents.value_or(type->sell_price_cents);
  unit.sourcing_mode = variant->sourcing_mode;
  // Only pool variants get a pool key; a direct unit leaves it unset.
  if (variant->sourcing_mode == SourcingMode::Pool) unit.pool_key = variant_pool_key(c, variant->id);
  unit.stock = variant->stock;
  // Takes the smaller of stock and the variant's cap, never below 0. Example: stock 10 with cap 4
  // gives 4; stock -2 gives 0.
  unit.max_orderable_qty = std::max<std::int64_t>(
      0, std::min(variant->stock, variant->max_orderable_qty.value_or(variant->stock)));
  unit.min_quantity = type->min_order_qty;
  unit.quantity_step = type->order_step;
  return unit;
}

// First reuses credentials this order already reserved and has not yet sold, then picks the
// lowest-id unsold ones from the pool. Example: count 3 with 2 reserved picks 1 more. Reserved
// rows beyond count stay reserved. Throws OutOfStock before any row is marked when fewer than
// count are found.
std::vector<std::string> CatalogueStore::claim_credentials(Connection& c, std::string_view pool_key,
                                                           std::int64_t count, std::string_view order_id) {
  require_transaction(c, "claim_credentials");
  if (count <= 0) throw StoreError("claim_credentials: count must be positive");
  std::vector<std::pair<std::int64_t, std::string>> taken;
  {
    auto held = c.prepare(
        "SELECT id, secret FROM credentials WHERE order_id = ?1 AND sold_at IS NULL ORDER BY id LIMIT ?2");
    held.bind(1, order_id).bind(2, count);
    while (held.step()) taken.emplace_back(held.integer(0), held.text(1));
    auto pick = c.prepare("SELECT id, secret FROM credentials WHERE " IN_POOL(
        "?1") " AND order_id IS NULL ORDER BY id LIMIT ?2");
    // When the reservations already cover count, the limit is 0 and nothing is picked.
    pick.bind(1, pool_key).bind(2, count - static_cast<std::int64_t>(taken.size()));
    while (pick.step()) taken.emplace_back(pick.integer(0), pick.text(1));
  }
  if (static_cast<std::int64_t>(taken.size()) < count) throw OutOfStock("not enough credentials in the pool");
  const auto now = now_ms();
  std::vector<std::string> secrets;
  for (auto& [id, secret] : taken) {
    auto mark = c.prepare(
        "UPDATE credentials SET order_id = ?1, sold_at = ?2 WHERE id = ?3 AND sold_at IS NULL "
        "AND (order_id IS NULL OR order_id = ?1)");
    mark.bind(1, order_id).bind(2, now).bind(3, id).run();
    // The UPDATE only touches a row still unsold and owned by no order or this one. Any other
    // state changes no row and throws.
    if (c.changes() != 1) throw StoreError("credential sold twice");
    secrets.push_back(std::move(secret));
  }
  return secrets;
}

// Reserves the lowest-id unsold credentials by setting order_id without sold_at. If fewer than
// count match, the rows that were updated stay updated and OutOfStock is thrown, leaving the
// outcome to the caller's transaction.
void CatalogueStore::reserve_credentials(Connection& c, std::string_view pool_key, std::int64_t count,
                                         std::string_view order_id) {
  require_transaction(c, "reserve_credentials");
  if (count <= 0) throw StoreError("reserve_credentials: count must be positive");
  c.prepare("UPDATE credentials SET order_id = ?3 WHERE id IN (SELECT id FROM credentials WHERE " IN_POOL(
                "?1") " AND order_id IS NULL ORDER BY id LIMIT ?2)")
      .bind(1, pool_key)
      .bind(2, count)
      .bind(3, order_id)
      .run();
  if (c.changes() != count) throw OutOfStock("not enough credentials in the pool");
}

// Frees only reservations; sold credentials keep their order. It does nothing when the order holds
// none.
void CatalogueStore::release_credentials(Connection& c, std::string_view order_id) {
  require_transaction(c, "release_credentials");
  c.prepare("UPDATE credentials SET order_id = NULL WHERE order_id = ?1 AND sold_at IS NULL")
      .bind(1, order_id)
      .run();
}

// Returns only credentials already sold to the order, in id order. It needs no transaction.
std::vector<std::string> CatalogueStore::credentials_of_order(Connection& c, std::string_view order_id) {
  auto stmt =
      c.prepare("SELECT secret FROM credentials WHERE order_id = ?1 AND sold_at IS NOT NULL ORDER BY id");
  stmt.bind(1, order_id);
  std::vector<std::string> list;
  while (stmt.step()) list.push_back(stmt.text(0));
  return list;
}

// Lowers direct_stock and, where set, max_orderable_qty by the same count. This happens only for a
// direct variant where both cover the count. Example: stock 5, cap 3, count 4 changes no row and
// throws OutOfStock.
void CatalogueStore::take_direct_stock(Connection& c, std::int64_t variant_id, std::int64_t count) {
  require_transaction(c, "take_direct_stock");
  if (count <= 0) throw StoreError("take_direct_stock: count must be positive");
  auto stmt = c.prepare(
      "UPDATE product_variants SET direct_stock = direct_stock - ?2, "
      "max_orderable_qty = CASE WHEN max_orderable_qty IS NULL THEN NULL ELSE max_orderable_qty - ?2 END "
      "WHERE id = ?1 AND sourcing_mode = 'direct' AND direct_stock >= ?2 "
      "AND (max_orderable_qty IS NULL OR max_orderable_qty >= ?2)");
  stmt.bind(1, variant_id).bind(2, count).run();
  if (c.changes() != 1) throw OutOfStock("not enough supplier stock");
}

// Stock is clamped at 0 rather than refused. There is no count check, and an unknown item changes
// nothing without error.
void CatalogueStore::lower_supplier_stock(Connection& c, std::int64_t item_id, std::int64_t count) {
  require_transaction(c, "lower_supplier_stock");
  c.prepare("UPDATE supplier_items SET total_stock = MAX(total_stock - ?2, 0) WHERE id = ?1")
      .bind(1, item_id)
      .bind(2, count)
      .run();
}

// Adds back what take_direct_stock removed, to both columns. An unknown or non-direct variant
// changes nothing without error.
void CatalogueStore::return_direct_stock(Connection& c, std::int64_t variant_id, std::int64_t count) {
  require_transaction(c, "return_direct_stock");
  c.prepare(
       "UPDATE product_variants SET direct_stock = direct_stock + ?2, "
       "max_orderable_qty = CASE WHEN max_orderable_qty IS NULL THEN NULL ELSE max_orderable_qty + ?2 END "
       "WHERE id = ?1 AND sourcing_mode = 'direct'")
      .bind(1, variant_id)
      .bind(2, count)
      .run();
}

// Inserts the purchase and then trims old rows. This does not check for a transaction.
void CatalogueStore::record_recent_purchase(Connection& c, std::optional<std::string_view> email,
                                            std::int64_t quantity, std::string_view title,
                                            std::optional<std::string_view> title_en) {
  auto insert = c.prepare(
      "INSERT INTO recent_purchases (email, quantity, title, title_en, created_at) VALUES (?1, ?2, ?3, ?4, "
      "?5)");
  insert.bind(1, email).bind(2, quantity).bind(3, title).bind(4, title_en).bind(5, now_ms()).run();
  // The ticker shows a handful; older entries only cost space.
  c.prepare("DELETE FROM recent_purchases WHERE id <= (SELECT MAX(id) FROM recent_purchases) - 500").run();
}

// Exposes unsold_count, so "lv/" keys resolve the same way as in listings.
std::int64_t CatalogueStore::unsold(Connection& c, std::string_view pool_key) {
  return unsold_count(c, pool_key);
}

// Runs its own write through db_.write, giving every secret the same created_at. Returns the
// number of secrets given, which is 0 for an empty list.
std::int64_t CatalogueStore::add_credentials(std::string_view pool_key,
                                             const std::vector<std::string>& secrets) {
  return db_.write([&](Connection& c) {
    const auto now = now_ms();
    for (const auto& secret : secrets) {
      auto insert = c.prepare("INSERT INTO credentials (pool_key, secret, created_at) VALUES (?1, ?2, ?3)");
      insert.bind(1, pool_key).bind(2, secret).bind(3, now).run();
    }
    return static_cast<std::int64_t>(secrets.size());
  });
}

}  // namespace morvik::store
