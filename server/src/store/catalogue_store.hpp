// The storefront catalogue as the listing procedures read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

struct PlatformCategory {
  std::string code;
  std::string icon;
  std::optional<std::string> label_zh, label_en, label_ja, label_ko;
};

struct CatalogueItem {
  std::string id;
  std::string title;
  std::optional<std::string> title_en, category, subcategory, pay_type, icon;
  std::string source;
  double min_price = 0;
  std::optional<double> max_price;
  std::int64_t total_stock = 0;
  double rating = 0;
  double reject_rate = 0;
};

class CatalogueStore {
 public:
  explicit CatalogueStore(Database& db) : db_(db) {}

  std::vector<PlatformCategory> platform_categories() const;
  std::vector<CatalogueItem> active_items() const;

 private:
  Database& db_;
};

}  // namespace morvik::store
