// The storefront catalogue: platform categories and their subcategories, the
// shop's own products (types and variants, or older single-price products),
// items of the instant account supplier, the credentials pools that stock
// them, and the recent-purchases ticker.
//
// Money is stored in integer cents: US-dollar cents for types, variants and
// supplier items; yuan cents ("fen") for older single-price products, which
// are sold in yuan. Conversion to decimal numbers happens only at the edge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

// ------------------------------------------------------------- listing ----

struct PlatformCategory {
  std::string code;
  std::string icon;
  std::optional<std::string> label_zh, label_en, label_ja, label_ko;
};

struct Subcategory {
  std::string name;
  std::optional<std::string> label_zh, label_en, label_ja, label_ko;
};

struct PlatformSubcategories {
  std::string platform;
  std::vector<Subcategory> subcategories;
};

// One card of the catalogue. Prices in US dollars (older products converted
// from yuan at the shop's exchange rate).
struct CatalogueItem {
  std::string id;  // "d-12" for the shop's own products, "a-12" for supplier items
  std::string title;
  std::optional<std::string> title_en, category, subcategory, pay_type, icon;
  std::string source;  // "domestic" or "accs"
  double min_price = 0;
  std::optional<double> max_price;
  std::int64_t total_stock = 0;
  double rating = 0;
  double reject_rate = 0;
};

// ------------------------------------------------------- product detail ----

enum class SourcingMode { Pool, Direct };
const char* sourcing_mode_name(SourcingMode mode);  // "pool" / "direct"

struct LocalisedText {
  std::optional<std::string> zh, en, ja, ko;
};

struct ProductVariant {
  std::int64_t id = 0;  // row id
  std::string external_id;
  std::optional<std::string> logical_variant_id;
  LocalisedText label;
  std::optional<std::string> desc_zh, desc_en;
  std::optional<std::int64_t> sell_price_cents, origin_price_cents;  // USD cents
  SourcingMode sourcing_mode = SourcingMode::Pool;
  std::int64_t stock = 0;
  std::optional<std::int64_t> max_orderable_qty;  // absent: the stock
};

// A sellable type of a product. Its key is what the wire calls the type's
// `subcategory`; the catalogue's subcategories (Subcategory) are another thing.
struct ProductType {
  std::int64_t id = 0;  // row id
  std::string key;
  LocalisedText label;
  std::int64_t sell_price_cents = 0;  // USD cents
  std::optional<std::int64_t> origin_price_cents;
  std::int64_t stock = 0;  // sum over the variants
  std::int64_t min_order_qty = 1;
  std::int64_t order_step = 1;
  LocalisedText content;
  std::vector<ProductVariant> variants;
};

enum class ProductKind { Social, Legacy };

struct Product {
  std::int64_t id = 0;
  ProductKind kind = ProductKind::Social;
  std::string title;
  std::optional<std::string> title_en, category, icon, pay_type;
  LocalisedText description;  // Markdown; older products use zh and en
  // Social products:
  std::vector<ProductType> types;
  // Older products (yuan cents):
  std::int64_t price_cents = 0;
  std::optional<std::int64_t> origin_price_cents;
  std::int64_t stock = 0;
};

struct SupplierItem {
  std::int64_t id = 0;  // "a-" + id
  std::string title;
  std::optional<std::string> title_en, category, subcategory, pay_type, icon;
  std::int64_t min_price_cents = 0;  // USD cents
  std::optional<std::int64_t> max_price_cents;
  std::int64_t total_stock = 0;
  double rating = 0;
  double reject_rate = 0;  // per cent
};

struct RecentPurchase {
  std::optional<std::string> email;  // as recorded; mask before showing
  std::int64_t quantity = 0;
  std::string title;
  std::optional<std::string> title_en;
};

// ---------------------------------------------------- purchases (orders) ----

// What a customer asks for: a product and, for social products, the product
// type's key and the variant's external id. Older products take neither.
struct UnitQuery {
  std::int64_t product_id = 0;
  std::optional<std::string> product_type;
  std::optional<std::string> variant_external_id;
};

// An older product takes at most this many units per order.
inline constexpr std::int64_t kLegacyMaxPerOrder = 20;

// One purchasable unit as orders need it.
struct PurchasableUnit {
  std::int64_t product_id = 0;
  ProductKind kind = ProductKind::Social;
  std::string title;  // product title (zh), for order records and the ticker
  std::optional<std::string> title_en;
  // Social products: the chosen type and variant (row id for
  // take_direct_stock); empty / 0 for older products.
  std::string product_type;
  std::string variant_external_id;
  std::optional<std::string> logical_variant_id;
  std::int64_t variant_id = 0;
  LocalisedText type_label, variant_label;
  // Social: US-dollar cents. Older products: yuan cents (currency "CNY").
  std::int64_t unit_price_cents = 0;
  const char* currency = "USD";  // "USD" or "CNY"
  SourcingMode sourcing_mode = SourcingMode::Pool;
  // Pool units: the credentials pool to claim from (claim_credentials).
  std::string pool_key;
  std::int64_t stock = 0;
  // Most units one order may take now: the stock (direct variants: the
  // supplier's limit; older products: also at most kLegacyMaxPerOrder).
  std::int64_t max_orderable_qty = 0;
  // Quantities allowed: min_quantity + k * quantity_step, k >= 0.
  std::int64_t min_quantity = 1;
  std::int64_t quantity_step = 1;
};

// Thrown by claim_credentials / take_direct_stock when fewer units remain
// than asked for. The caller's transaction is still usable (nothing was
// taken), but callers normally let it roll back.
class OutOfStock : public StoreError {
 public:
  using StoreError::StoreError;
};

class CatalogueStore {
 public:
  explicit CatalogueStore(Database& db) : db_(db) {}

  // --- listing (read connections) ---
  std::vector<PlatformCategory> platform_categories() const;
  std::vector<PlatformSubcategories> platform_subcategories() const;
  std::vector<CatalogueItem> active_items(double exchange_rate) const;
  std::optional<Product> product(std::int64_t id) const;  // active products only
  std::optional<SupplierItem> supplier_item(std::int64_t id) const;
  // Newest first; at most `limit`.
  std::vector<RecentPurchase> recent_purchases(std::int64_t limit) const;

  // --- for orders ---

  // The unit a customer asks for, with its current price and stock; nullopt when
  // the product, type or variant is unknown or inactive (or a social product
  // is asked for without type and variant). The overload taking a connection
  // reads inside the caller's transaction (e.g. Database::write), so the
  // answer and the claim that follows see the same stock.
  std::optional<PurchasableUnit> find_unit(const UnitQuery& query) const;
  static std::optional<PurchasableUnit> find_unit(Connection& connection, const UnitQuery& query);

  // Takes `count` unsold credentials of the pool, oldest first, and marks them
  // sold to `order_id`. Call inside Database::write (its one writer and
  // immediate transaction make concurrent claims queue up, so a credential is
  // never handed out twice and the pool is never oversold). Returns the
  // credential texts ("login----password" lines), exactly `count` of them;
  // throws OutOfStock when fewer remain (nothing is taken). count must be > 0.
  // Credentials held for `order_id` (reserve_credentials) are taken first.
  static std::vector<std::string> claim_credentials(Connection& transaction, std::string_view pool_key,
                                                    std::int64_t count, std::string_view order_id);
  // Holds `count` unsold credentials for an unpaid order: they leave the
  // stock but are not sold yet. Throws OutOfStock when fewer remain.
  static void reserve_credentials(Connection& transaction, std::string_view pool_key, std::int64_t count,
                                  std::string_view order_id);
  // Gives back what an order held and never bought.
  static void release_credentials(Connection& transaction, std::string_view order_id);

  // The credentials already sold to an order, in claim order (for showing a
  // delivered order again).
  static std::vector<std::string> credentials_of_order(Connection& connection, std::string_view order_id);

  // A direct-sourced variant: lowers its supplier stock (and a finite maximum
  // orderable quantity) by `count` when the order is placed with the supplier.
  // Throws OutOfStock when the stock or the maximum does not allow it.
  static void take_direct_stock(Connection& transaction, std::int64_t variant_id, std::int64_t count);
  // The instant supplier sold `count` units of an item (never below zero).
  static void lower_supplier_stock(Connection& transaction, std::int64_t item_id, std::int64_t count);
  // Undoes take_direct_stock for units an unpaid order held.
  static void return_direct_stock(Connection& transaction, std::int64_t variant_id, std::int64_t count);

  // The ticker entry of a paid order; the e-mail is stored whole and masked
  // when listed (orders.recent). Call inside the order's write transaction.
  static void record_recent_purchase(Connection& transaction, std::optional<std::string_view> email,
                                     std::int64_t quantity, std::string_view title,
                                     std::optional<std::string_view> title_en);

  // Unsold credentials of a pool (a logical variant's: of its members' pools).
  static std::int64_t unsold(Connection& connection, std::string_view pool_key);

  // --- stocking ---

  // Adds credentials to a pool (one unit each); returns how many were added.
  std::int64_t add_credentials(std::string_view pool_key, const std::vector<std::string>& secrets);

 private:
  Database& db_;
};

}  // namespace morvik::store
