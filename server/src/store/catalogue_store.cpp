#include "store/catalogue_store.hpp"

namespace morvik::store {

std::vector<PlatformCategory> CatalogueStore::platform_categories() const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT code, icon, label_zh, label_en, label_ja, label_ko FROM platform_categories "
        "ORDER BY sort_order, code");
    std::vector<PlatformCategory> list;
    while (stmt.step())
      list.push_back({stmt.text(0), stmt.text(1), stmt.optional_text(2), stmt.optional_text(3), stmt.optional_text(4),
                      stmt.optional_text(5)});
    return list;
  });
}

std::vector<CatalogueItem> CatalogueStore::active_items() const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, title, title_en, category, subcategory, pay_type, icon, source, min_price, max_price, "
        "total_stock, rating, reject_rate FROM products WHERE active = 1 ORDER BY id");
    std::vector<CatalogueItem> list;
    while (stmt.step()) {
      CatalogueItem item;
      item.id = stmt.text(0);
      item.title = stmt.text(1);
      item.title_en = stmt.optional_text(2);
      item.category = stmt.optional_text(3);
      item.subcategory = stmt.optional_text(4);
      item.pay_type = stmt.optional_text(5);
      item.icon = stmt.optional_text(6);
      item.source = stmt.text(7);
      item.min_price = stmt.real(8);
      item.max_price = stmt.optional_real(9);
      item.total_stock = stmt.integer(10);
      item.rating = stmt.real(11);
      item.reject_rate = stmt.real(12);
      list.push_back(std::move(item));
    }
    return list;
  });
}

}  // namespace morvik::store
