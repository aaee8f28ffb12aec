// Base products as staff manage them, and their bindings to supplier
// sources. A bound product is sold as the supplier items its bindings
// reach: each item becomes a direct-sourced variant whose price is the
// supplier cost times the product's ratios. Every change that moves those
// prices (bindings, ratios, supplier assignment) rebuilds them in the same
// write transaction, so the storefront never sees a half-priced product.
// Every refusal is a shop::Refusal in the console's wording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "store/settings_store.hpp"

namespace morvik::catalogue {

inline constexpr std::size_t kMaxProductTitle = 200;
inline constexpr std::size_t kMaxProductContent = 200'000;
inline constexpr std::size_t kMaxImageAddress = 2'000;
inline constexpr std::size_t kMaxKeywordsText = 20'000;
inline constexpr double kMaxPrice = 10'000'000;
inline constexpr std::int64_t kMaxTypedStock = 100'000'000;
inline constexpr double kMaxRatio = 1'000;

// Selling and struck-through price in cents from a supplier cost in cents:
// cost × ratio, plus one dollar on both when the selling price is below one
// dollar (a cheap account still earns its handling).
struct DerivedPrice {
  std::int64_t sell_cents = 0;
  std::int64_t origin_cents = 0;
};
DerivedPrice derive_price(std::int64_t cost_cents, double markup_ratio, double origin_ratio);

// Brings every bound product's variants in line with the supplier items
// (prices, stock, names). Call inside a write transaction.
void rebuild_bound_products(store::Connection& transaction);
// Only the products bound to logical variants: after a variant's change.
void rebuild_variant_bound_products(store::Connection& transaction);

struct BaseProductFields {
  std::optional<std::int64_t> id;  // none: create
  std::string title;
  std::optional<std::string> title_en;
  std::int64_t stock = 0;
  double price = 0, origin_price = 0;  // yuan, as older products are sold
  std::string image;
  std::string pay_type;
  std::string content;
  std::optional<std::string> content_en;
  std::optional<std::string> content_segments;
  std::string keywords;  // JSON text
};

struct BaseProduct {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> title_en, image, pay_type, content, content_en, content_segments;
  std::string keywords;
  std::optional<double> price, origin_price;  // yuan
  std::int64_t stock = 0;
  std::optional<std::string> category, subcategory;
};

struct UnifiedQuery {
  std::string source = "all";  // "all", "domestic", "accs"
  std::optional<std::string> category;
  // none: any; 0: items without a supplier; else that supplier.
  std::optional<std::int64_t> supplier_id;
  std::string search;
  std::int64_t limit = 30;
  std::int64_t offset = 0;
};

struct UnifiedItem {
  std::string id;      // "d-" + product id, "a-" + supplier item id
  std::string source;  // "domestic" or "accs"
  std::string title;
  std::optional<std::string> title_en, category, subcategory, supplier_category, intro_override;
  double price = 0;  // USD
  std::int64_t stock = 0;
  std::optional<std::int64_t> supplier_id;
  std::int64_t binding_count = 0;
  std::optional<double> markup_ratio, origin_ratio;
};

struct UnifiedPage {
  std::vector<UnifiedItem> items;
  std::optional<std::int64_t> next_offset;
  std::int64_t total = 0;
};

struct PlatformCount {
  std::string platform;
  std::optional<std::string> label_zh;
  std::int64_t product_count = 0;
};

struct Binding {
  std::int64_t id = 0;
  std::string category;
  std::optional<std::string> category_label_zh, category_label_en;
  std::optional<std::string> subcategory, subcategory_label_zh, subcategory_label_en;
  std::int64_t supplier_id = 0;
  std::string supplier_name;
  std::optional<std::string> variant_external_id, variant_label_zh, variant_label_en;
  bool is_primary = false;
};

struct BindingFields {
  std::int64_t product_id = 0;
  std::int64_t supplier_id = 0;
  std::string category;
  std::optional<std::string> subcategory;
  std::optional<std::string> logical_variant_id;
};

// A product the creation assistant drafted, with the one source it sells.
struct AssistedProduct {
  std::string title_zh;
  std::optional<std::string> title_en;
  std::string image;
  std::string segments;  // JSON list of {id, zh, en}
  std::string keywords;  // JSON list of texts
  double markup_ratio = 2, origin_ratio = 3;
  BindingFields binding;  // product_id is filled in
};

struct SupplierChoice {
  std::optional<std::int64_t> supplier_id;
  // Base products only:
  std::optional<std::string> intro_override;
  std::optional<double> markup_ratio, origin_ratio;
};

// The credential-format plan of a bound product: the base segment that
// describes what a buyer receives, and the platform's subcategories.
struct KamiPlan {
  std::optional<std::string> format_segment_id, format_segment_label, format_segment_text;
  struct Row {
    std::int64_t id = 0;
    std::string code;
    std::optional<std::string> label_zh, label_en;
    std::string existing_overrides;  // JSON map text
  };
  std::vector<Row> subcategories;
};

// A supplier item whose title lacks the target language.
struct TitleToTranslate {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> title_en;
};

class ProductAdmin {
 public:
  ProductAdmin(store::Database& db, store::SettingsStore& settings) : db_(db), settings_(settings) {}

  std::vector<BaseProduct> base_products() const;
  // Creates or edits a base product; returns its id.
  std::int64_t save(const BaseProductFields& fields);

  std::vector<PlatformCount> platforms() const;
  UnifiedPage unified_page(const UnifiedQuery& query) const;
  // `id` as the unified list gives it ("d-12" or "a-7").
  void set_supplier(std::string_view id, const SupplierChoice& choice);
  // Every supplier item of the platform; returns how many.
  std::int64_t set_supplier_by_category(std::string_view category, std::optional<std::int64_t> supplier_id);
  // Listed products first, in that order; the others keep theirs after them.
  void reorder(const std::vector<std::int64_t>& product_ids);

  KamiPlan kami_plan(std::int64_t product_id) const;

  // "en": items without an English title; "zh": items whose title has no Chinese.
  std::vector<TitleToTranslate> titles_to_translate(std::string_view target, std::int64_t limit) const;
  std::int64_t titles_left(std::string_view target) const;
  void set_translated_title(std::int64_t item_id, std::string_view target, const std::string& text);

  std::vector<Binding> bindings(std::int64_t product_id) const;
  // Creates the product, its binding and prices in one transaction; returns its id.
  std::int64_t create_assisted(const AssistedProduct& product);
  std::int64_t add_binding(const BindingFields& fields);
  void remove_binding(std::int64_t binding_id);

 private:
  store::Database& db_;
  store::SettingsStore& settings_;
};

}  // namespace morvik::catalogue
