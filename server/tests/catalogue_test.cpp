// The catalogue: its store on a real SQLite file, the demo shop, and its
// procedures answered by the real service over HTTP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "channel/payload_transformer.hpp"
#include "harness/service_under_test.hpp"
#include "harness/temp_dir.hpp"
#include "http/http_server.hpp"
#include "procedures/procedures.hpp"
#include "service/service.hpp"
#include "store/catalogue_demo.hpp"
#include "store/schema.hpp"
#include "store/stores.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using store::CatalogueStore;
using store::Connection;
using store::Database;
using structured::Value;

using test::TempDir;

// Only credentials with no `order_id`, that is unclaimed ones, count as unsold.
std::int64_t unsold(Database& db, const std::string& pool) {
  return db.read([&](Connection& c) {
    auto stmt = c.prepare("SELECT COUNT(*) FROM credentials WHERE pool_key = ?1 AND order_id IS NULL");
    stmt.bind(1, pool);
    stmt.step();
    return stmt.integer(0);
  });
}

// ------------------------------------------------------------ the store ----

TEST(CatalogueStore, ConcurrentClaimsNeverOversellNorRepeatACredential) {
  // Each `TempDir` gives a fresh file, so migrations start from an empty database.
  TempDir file;
  // Two connections' worth of writers on one file, as two service processes would have.
  Database first(file.file(), store::migrations());
  Database second(file.file(), store::migrations());
  std::vector<std::string> stock;
  for (int i = 0; i < 100; ++i)
    stock.push_back("buyer" + std::to_string(i) + "@mail.test----pw" + std::to_string(i));
  CatalogueStore(first).add_credentials("pool-a", stock);

  std::mutex mutex;
  std::vector<std::string> handed_out;
  std::set<std::string> orders;
  std::vector<std::thread> threads;
  // Eight threads alternate between the two databases (odd t uses the first). Each claims 3 per
  // order until refused: 100 / 3 gives 33 full claims, 99 credentials, and the last one can never
  // fill a claim of 3.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      Database& db = t % 2 ? first : second;
      for (int n = 0; n < 100; ++n) {
        std::string order = "T" + std::to_string(t) + "-" + std::to_string(n);
        try {
          auto got = db.write(
              [&](Connection& c) { return CatalogueStore::claim_credentials(c, "pool-a", 3, order); });
          // The lock protects the shared result containers only; the claims themselves run in the
          // databases' own write transactions.
          std::lock_guard lock(mutex);
          EXPECT_EQ(got.size(), 3u);
          handed_out.insert(handed_out.end(), got.begin(), got.end());
          orders.insert(order);
        } catch (const store::OutOfStock&) {
          return;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(handed_out.size(), 99u);
  EXPECT_EQ(std::set<std::string>(handed_out.begin(), handed_out.end()).size(), 99u)
      << "a credential went twice";
  // 100 − 99 = 1 credential stays unsold.
  EXPECT_EQ(unsold(first, "pool-a"), 1);
  // Each order can read back exactly what it was given.
  std::size_t delivered = 0;
  // Order names are unique per thread and index, so summing per-order read-backs counts each
  // claimed credential once.
  for (const auto& order : orders)
    delivered +=
        first.read([&](Connection& c) { return CatalogueStore::credentials_of_order(c, order); }).size();
  EXPECT_EQ(delivered, 99u);
}

// A claim of 3 from a pool of 2 throws and takes nothing; the unsold count is still 2.
TEST(CatalogueStore, AShortPoolRefusesTheWholeClaimAndClaimsNeedATransaction) {
  TempDir file;
  Database db(file.file(), store::migrations());
  CatalogueStore catalogue(db);
  catalogue.add_credentials("pool-b", {"a----1", "b----2"});
  EXPECT_THROW(db.write([](Connection& c) { CatalogueStore::claim_credentials(c, "pool-b", 3, "O-1"); }),
               store::OutOfStock);
  EXPECT_EQ(unsold(db, "pool-b"), 2);
  // Running a claim inside `read` is refused with `StoreError`.
  EXPECT_THROW(
      db.read([](Connection& c) { return CatalogueStore::claim_credentials(c, "pool-b", 1, "O-2"); }),
      store::StoreError);
  // A claim of exactly the pool size succeeds and returns the lines in the order they were added.
  auto got = db.write([](Connection& c) { return CatalogueStore::claim_credentials(c, "pool-b", 2, "O-3"); });
  EXPECT_EQ(got, (std::vector<std::string>{"a----1", "b----2"}));
  EXPECT_EQ(unsold(db, "pool-b"), 0);
}

// Members are initialised in declaration order: the file, then the database on it, then the
// catalogue over that database. `SetUp` fails the test if seeding reports it did nothing.
class DemoShop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store::seed_demo_shop(db_)); }
  TempDir file_;
  Database db_{file_.file(), store::migrations()};
  CatalogueStore catalogue_{db_};
};

TEST_F(DemoShop, FindUnitAnswersPriceSourcingAndLimits) {
  // Cases that expect no match leave the defaults, which are never checked because the loop skips
  // them.
  struct Case {
    store::UnitQuery query;
    bool found;
    std::int64_t price_cents = 0;
    const char* currency = "";
    store::SourcingMode mode = store::SourcingMode::Pool;
    std::int64_t stock = 0, max_orderable = 0, min = 0, step = 0;
  };
  using store::SourcingMode;
  // Each query is product id, product type and variant external id. The last four expect no match:
  // an unknown variant, an unknown type, a product with types asked for without one, and an
  // unknown product.
  const Case cases[] = {
      // An older product: yuan cents, at most 20 per order.
      {{15, {}, {}}, true, 1500, "CNY", SourcingMode::Pool, 30, 20, 1, 1},
      // Variant price; the pool's count is the stock.
      {{2, "gmail-fresh", "fresh-us"}, true, 85, "USD", SourcingMode::Pool, 60, 60, 1, 1},
      // Batch type: minimum 3, step 2; the variant without a price takes the type's.
      {{2, "gmail-bulk", "bulk-pva"}, true, 65, "USD", SourcingMode::Pool, 40, 40, 3, 2},
      // The supplier takes no orders for now.
      {{1, "tg-tdata", "tdata-eu"}, true, 350, "USD", SourcingMode::Direct, 5, 0, 1, 1},
      {{1, "tg-tdata", "tdata-asia"}, true, 290, "USD", SourcingMode::Direct, 30, 10, 1, 1},
      {{1, "tg-tdata", "nope"}, false},
      {{1, "tg-nope", "tdata-eu"}, false},
      {{1, {}, {}}, false},
      {{999, {}, {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.query.product_id) + " " + c.query.product_type.value_or("-") + " " +
                 c.query.variant_external_id.value_or("-"));
    auto unit = catalogue_.find_unit(c.query);
    ASSERT_EQ(unit.has_value(), c.found);
    if (!unit) continue;
    EXPECT_EQ(unit->unit_price_cents, c.price_cents);
    EXPECT_STREQ(unit->currency, c.currency);
    EXPECT_EQ(unit->sourcing_mode, c.mode);
    EXPECT_EQ(unit->stock, c.stock);
    EXPECT_EQ(unit->max_orderable_qty, c.max_orderable);
    EXPECT_EQ(unit->min_quantity, c.min);
    EXPECT_EQ(unit->quantity_step, c.step);
    // Only pool-sourced units have a pool key.
    EXPECT_EQ(unit->pool_key.empty(), c.mode == SourcingMode::Direct);
  }

  // A claim lowers the stock the next look-up sees.
  auto unit = catalogue_.find_unit({15, {}, {}});
  db_.write([&](Connection& c) { CatalogueStore::claim_credentials(c, unit->pool_key, 12, "O-15"); });
  EXPECT_EQ(catalogue_.find_unit({15, {}, {}})->max_orderable_qty, 18);

  // Direct stock goes down with orders and never below the supplier's limit.
  auto asia = catalogue_.find_unit({1, "tg-tdata", "tdata-asia"});
  db_.write([&](Connection& c) { CatalogueStore::take_direct_stock(c, asia->variant_id, 4); });
  EXPECT_THROW(db_.write([&](Connection& c) { CatalogueStore::take_direct_stock(c, asia->variant_id, 7); }),
               store::OutOfStock);
  auto after = catalogue_.find_unit({1, "tg-tdata", "tdata-asia"});
  EXPECT_EQ(after->stock, 26);
  EXPECT_EQ(after->max_orderable_qty, 6);
}

// 7.2 is the exchange rate the listing is built with.
TEST_F(DemoShop, KeepsItsPromises) {
  auto items = catalogue_.active_items(7.2);
  std::set<std::string> platforms;
  int sold_out = 0, supplier = 0;
  for (const auto& item : items) {
    if (item.category) platforms.insert(*item.category);
    // Items with zero or negative total stock count as sold out; items whose source is "accs" are
    // supplier goods.
    sold_out += item.total_stock <= 0;
    supplier += item.source == "accs";
  }
  EXPECT_GE(items.size(), 30u);
  EXPECT_GE(platforms.size(), 8u);
  EXPECT_GE(sold_out, 3);
  EXPECT_GE(supplier, 5);

  auto telegram = catalogue_.product(1);
  ASSERT_TRUE(telegram);
  EXPECT_GE(telegram->types.size(), 2u);
  bool two_pages = false, batch = false, direct_unavailable = false, cheap_pool = false;
  // Products 1–14 must all be social. The flags need at least one type with seven or more
  // variants, one with minimum 3 and step 2, a direct variant in stock that takes no orders, and a
  // pool variant with at least 50 stock at 200 cents or less. The last uses the variant's price or
  // else the type's.
  for (const auto& product_id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    auto product = catalogue_.product(product_id);
    ASSERT_TRUE(product && product->kind == store::ProductKind::Social) << product_id;
    for (const auto& type : product->types) {
      two_pages |= type.variants.size() >= 7;
      batch |= type.min_order_qty == 3 && type.order_step == 2;
      for (const auto& v : type.variants) {
        direct_unavailable |=
            v.sourcing_mode == store::SourcingMode::Direct && v.stock > 0 && v.max_orderable_qty == 0;
        cheap_pool |= v.sourcing_mode == store::SourcingMode::Pool && v.stock >= 50 &&
                      v.sell_price_cents.value_or(type.sell_price_cents) <= 200;
      }
    }
  }
  EXPECT_TRUE(two_pages && batch && direct_unavailable && cheap_pool);

  // The older product keeps HTML in its Chinese description and has an English one too.
  auto legacy = catalogue_.product(15);
  ASSERT_TRUE(legacy && legacy->kind == store::ProductKind::Legacy);
  EXPECT_NE(legacy->description.zh.value_or("").find("<b>"), std::string::npos);
  EXPECT_TRUE(legacy->description.en && !legacy->description.en->empty());

  // The demo needs at least one category with both Japanese and Korean labels and at least one
  // with neither.
  auto categories = catalogue_.platform_categories();
  EXPECT_TRUE(
      std::any_of(categories.begin(), categories.end(), [](auto& c) { return c.label_ja && c.label_ko; }));
  EXPECT_TRUE(
      std::any_of(categories.begin(), categories.end(), [](auto& c) { return !c.label_ja && !c.label_ko; }));
  EXPECT_GE(catalogue_.recent_purchases(20).size(), 5u);

  // Credentials read as "login----password" lines.
  auto sold = db_.write(
      [](Connection& c) { return CatalogueStore::claim_credentials(c, "product-2/fresh-us", 3, "O-x"); });
  for (const auto& line : sold) EXPECT_TRUE(line.find("@gmail.com----") != std::string::npos) << line;

  // Seeding again, or into a catalogue someone filled, changes nothing.
  EXPECT_FALSE(store::seed_demo_shop(db_));
  EXPECT_EQ(catalogue_.active_items(7.2).size(), items.size());
  TempDir other;
  Database filled(other.file(), store::migrations());
  filled.write([](Connection& c) { c.exec("INSERT INTO platform_categories (code) VALUES ('mine')"); });
  EXPECT_FALSE(store::seed_demo_shop(filled));
  EXPECT_TRUE(CatalogueStore(filled).active_items(7.2).empty());
}

// The cases show the mask: "alice" keeps one character, "alexander" two, "张三丰" keeps its first
// character whole, "bob" without '@' keeps one, and an empty local part keeps none.
TEST(CatalogueProcedures, MasksBuyerEmails) {
  const std::pair<const char*, const char*> cases[] = {
      {"alice@example.com", "a***"},
      {"alexander@x.io", "al***"},
      {"张三丰@qq.com", "张***"},
      {"bob", "b***"},
      {"@x.com", "***"},
  };
  for (const auto& [email, masked] : cases)
    EXPECT_EQ(procedures::mask_customer_email(email), masked) << email;
}

// ------------------------------------------------- procedures over HTTP ----

// The sandbox service with the demo shop on a real file, served over HTTP.
class CatalogueService : public ::testing::Test {
 protected:
  // One service serves the whole suite and is deleted after its last test. The tests only query
  // it, so their order does not matter.
  static void SetUpTestSuite() { service_ = new test::ServiceUnderTest; }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  // One query as the front end sends it; {"data": ...} or {"error": ...}.
  static json query(const std::string& path, const Value& input) { return service_->query(path, input); }
  // Records a failure when the answer has no `data`, and returns null so the caller's checks still
  // run.
  static json data(const std::string& path, const Value& input) {
    auto answer = query(path, input);
    EXPECT_TRUE(answer.contains("data")) << path << ": " << answer.dump();
    return answer.value("data", json());
  }

  static test::ServiceUnderTest* service_;
};
// The static pointer needs this definition outside the class; it stays null until the suite sets
// up.
test::ServiceUnderTest* CatalogueService::service_;

// Every listed item must carry the fields the home page reads.
TEST_F(CatalogueService, ListingsCarryEveryFieldTheHomePageReads) {
  auto products = data("unifiedProducts.baseProducts", Value());
  EXPECT_EQ(products["rate"], 7.2);
  EXPECT_EQ(products["auditMode"], false);
  std::map<std::string, json> by_id;
  for (const auto& item : products["items"]) {
    for (const char* key : {"id", "title", "totalStock", "minPrice", "source", "rating", "rejectRate"})
      EXPECT_TRUE(item.contains(key)) << key << " in " << item.dump();
    by_id[item["id"]] = item;
  }
  // A social product spans its variants' prices; an older one is listed in dollars.
  EXPECT_EQ(by_id["d-1"]["minPrice"], 1.4);
  EXPECT_EQ(by_id["d-1"]["maxPrice"], 3.5);
  EXPECT_EQ(by_id["d-1"]["totalStock"], 12 + 9 + 25 + 18 + 7 + 4 + 6 + 5 + 30);
  // ¥15 at 7.2 lists as about 2.083 dollars; multiplying back by the rate recovers 15.
  EXPECT_NEAR(by_id["d-15"]["minPrice"].get<double>() * 7.2, 15.0, 1e-9);  // ¥15, whatever the rate
  EXPECT_EQ(by_id["d-9"]["totalStock"], 0);
  EXPECT_EQ(by_id["a-1"]["source"], "accs");
  EXPECT_EQ(by_id["a-1"]["subcategory"], "PVA");
  EXPECT_EQ(by_id["a-1"]["rating"], 4.6);

  // Telegram comes first, with labels in all four languages.
  auto categories = data("categories.publicList", Value());
  EXPECT_EQ(categories[0], json::parse(R"({"code":"telegram","icon":"telegram","labelZh":"Telegram",
      "labelEn":"Telegram","labelJa":"Telegram","labelKo":"Telegram"})"));
  auto subcategories = data("unifiedProducts.categories", Value());
  auto games = std::find_if(subcategories.begin(), subcategories.end(),
                            [](auto& p) { return p["platform"] == "games"; });
  ASSERT_NE(games, subcategories.end());
  EXPECT_EQ((*games)["subcategories"][0]["subcategory"], "Discord");

  // The argument is the number of entries asked for. Any email shown is masked: no '@', ending in
  // "***".
  auto recent = data("orders.recent", Value(20));
  ASSERT_GE(recent.size(), 5u);
  for (const auto& entry : recent) {
    EXPECT_TRUE(entry["product"].contains("title"));
    EXPECT_GT(entry["num"], 0);
    if (entry.contains("email")) {
      EXPECT_EQ(entry["email"].get<std::string>().find('@'), std::string::npos) << entry.dump();
      EXPECT_TRUE(entry["email"].get<std::string>().ends_with("***"));
    }
  }
  EXPECT_EQ(data("orders.recent", Value(3)).size(), 3u);
}

TEST_F(CatalogueService, ProductPagesFindTheirProductOrAnswerNull) {
  // Route ids: prefixed or exact decimal; everything else is nobody's.
  for (const char* id : {"d-1", "1", "d-1x"})
    EXPECT_EQ(data("unifiedProducts.baseProductDetail", Value(id))["kind"], "social") << id;
  EXPECT_EQ(data("unifiedProducts.baseProductDetail", Value("15"))["kind"], "legacy");
  // Rejected ids: a leading zero, an unknown prefix, a supplier id, an empty number, a missing
  // product, a number too long for 64 bits, and the empty string. The test expects "d-1x" above to
  // still resolve to product 1.
  for (const char* id : {"01", "x-1", "a-1", "d-", "d-999", "99999999999999999999", ""})
    EXPECT_TRUE(data("unifiedProducts.baseProductDetail", Value(id)).is_null()) << id;

  // Product 1's first type has eight variants priced in dollars. Pool variants leave out
  // `maxOrderableQty`; the direct tdata-eu variant reports stock 5 but 0 orderable, as `find_unit`
  // does.
  auto detail = data("unifiedProducts.baseProductDetail", Value("d-1"));
  EXPECT_EQ(detail["rate"], 7.2);
  EXPECT_EQ(detail["subcategories"].size(), 2u);
  const auto& protocol = detail["subcategories"][0];
  EXPECT_EQ(protocol["variants"].size(), 8u);
  EXPECT_EQ(protocol["sellPrice"], 1.8);
  EXPECT_EQ(protocol["originPrice"], 2.5);
  EXPECT_EQ(protocol["variants"][0]["externalId"], "tg-us");
  EXPECT_EQ(protocol["variants"][0]["sourcingMode"], "pool");
  EXPECT_FALSE(protocol["variants"][0].contains("maxOrderableQty"));
  const auto& eu = detail["subcategories"][1]["variants"][1];
  EXPECT_EQ(eu["sourcingMode"], "direct");
  EXPECT_EQ(eu["stock"], 5);
  EXPECT_EQ(eu["maxOrderableQty"], 0);
  EXPECT_EQ(data("unifiedProducts.baseProductDetail", Value("2"))["subcategories"][1]["minOrderQty"], 3);

  // The older product keeps its own fields: price 15, original price 25, and `num` 30 as its
  // stock.
  auto legacy = data("products.byId", Value(15))["item"];
  EXPECT_EQ(legacy["price"], 15);
  EXPECT_EQ(legacy["origin_price"], 25);
  EXPECT_EQ(legacy["num"], 30);
  EXPECT_EQ(legacy["pay_type"], "自动发货");
  EXPECT_NE(legacy["content"].get<std::string>().find("<b>"), std::string::npos);
  EXPECT_EQ(data("products.byId", Value(18))["item"]["price"], 22.5);
  const json no_item = {{"item", nullptr}};
  // Zero, negative, fractional and unknown ids all answer with a null item, not an error.
  for (double id : {999.0, 0.0, -3.0, 1.5}) EXPECT_EQ(data("products.byId", Value(id)), no_item) << id;
  // A shop product answers with just what an order page names it by.
  auto social = data("products.byId", Value(1))["item"];
  EXPECT_EQ(social["title"], "Telegram 老号");
  EXPECT_FALSE(social.contains("price"));

  // This procedure takes an object with a string id and resolves only "a-" supplier ids; anything
  // else gives a null item.
  auto supplier = data("unifiedProducts.byId", Value::object({{"id", "a-10"}}));
  EXPECT_EQ(supplier["rate"], 7.2);
  EXPECT_EQ(supplier["item"]["minPrice"], 16);
  EXPECT_EQ(supplier["item"]["maxPrice"], 19);
  EXPECT_EQ(supplier["item"]["rejectRate"], 0.3);
  for (const char* id : {"a-999", "d-1", "10", "a-"})
    EXPECT_TRUE(data("unifiedProducts.byId", Value::object({{"id", id}}))["item"].is_null()) << id;
}

// Each procedure checks its input shape: the detail needs a string, `products.byId` a number,
// `unifiedProducts.byId` an object with a string id, and `orders.recent` a number. A mismatch is
// reported as `BAD_REQUEST`.
TEST_F(CatalogueService, WrongInputTypesAreBadRequests) {
  const std::pair<const char*, Value> cases[] = {
      {"unifiedProducts.baseProductDetail", Value(12)},
      {"unifiedProducts.baseProductDetail", Value()},
      {"products.byId", Value("12")},
      {"unifiedProducts.byId", Value("a-1")},
      {"unifiedProducts.byId", Value::object({{"id", 1}})},
      {"orders.recent", Value("20")},
      {"orders.recent", Value()},
  };
  for (const auto& [path, input] : cases) {
    auto answer = query(path, input);
    EXPECT_EQ(answer["error"]["data"]["code"], "BAD_REQUEST") << path << " " << answer.dump();
  }
}

}  // namespace
}  // namespace morvik
