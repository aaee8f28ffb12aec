// Selling a logical variant: direct orders bought from its members in
// primary order with failover and refund, pool orders sold from what the
// suppliers delivered into its members' pools, and restocking at the
// threshold. On a real SQLite file, with the sandbox supplier.
#include "suppliers/sourcing.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "accounts/account_service.hpp"
#include "harness/temp_dir.hpp"
#include "mail/mailer.hpp"
#include "orders/order_service.hpp"
#include "orders/sandbox_supplier.hpp"
#include "payments/sandbox_providers.hpp"
#include "store/schema.hpp"
#include "suppliers/stock_pool.hpp"

namespace morvik {
namespace {

using orders::Purchase;

// Subcategory twitter/Aged holds three supplier items merged into one
// logical variant (accsmarket 31 primary, buyaccs 32, third 33); product 1
// sells it as variant "a-31".
class Sourcing : public ::testing::Test {
 protected:
  Sourcing() {
    db_.write([](store::Connection& c) {
      c.exec(R"sql(
        INSERT INTO platform_categories (code, label_zh) VALUES ('twitter', 'Twitter');
        INSERT INTO platform_subcategories (category_id, code, sourcing_mode)
          SELECT id, 'Aged', 'direct' FROM platform_categories WHERE code = 'twitter';
        INSERT INTO supplier_items (id, title, category, subcategory, min_price_cents, total_stock, supplier_code,
                                    supplier_ref, pool_key)
          VALUES (31, 'Aged A', 'twitter', 'Aged', 100, 50, 'accsmarket', '40031', 'supplier-item-31'),
                 (32, 'Aged B', 'twitter', 'Aged', 110, 50, 'buyaccs', '1032', 'supplier-item-32'),
                 (33, 'Aged C', 'twitter', 'Aged', 120, 50, 'thirdsupplier', NULL, 'supplier-item-33');
        INSERT INTO logical_variants (id, created_at) VALUES (7, 0);
        INSERT INTO logical_variant_members (external_id, lv_id, position) VALUES (31, 7, 0), (32, 7, 1), (33, 7, 2);
        INSERT INTO products (id, kind, title, title_en, pay_type, created_at)
          VALUES (1, 'social', '推特老号', 'Twitter Aged', '自动发货', 0);
        INSERT INTO product_types (id, product_id, subcategory, sell_price_cents) VALUES (10, 1, 'Aged', 300);
        INSERT INTO product_variants (id, type_id, external_id, sourcing_mode, direct_stock)
          VALUES (100, 10, 'a-31', 'direct', 50);
      )sql");
    });
  }

  void set_mode(const char* mode) {
    db_.write([&](store::Connection& c) {
      c.prepare("UPDATE logical_variants SET sourcing_mode = ?1 WHERE id = 7").bind(1, mode).run();
    });
  }

  static Purchase unit(std::int64_t quantity = 1) {
    Purchase p;
    p.product_id = 1;
    p.quantity = quantity;
    p.product_type = "Aged";
    p.variant_external_id = "a-31";
    p.locale = shop::Locale::en;
    return p;
  }

  // A paid WeChat order of a buyer with an account (so a refund reaches a wallet).
  std::string paid_order(std::int64_t quantity = 1) {
    db_.write([](store::Connection& c) { store::AccountStore::ensure_customer(c, "buyer@example.com"); });
    auto id = orders_.create({unit(quantity), "buyer@example.com", shop::PaymentMethod::wechat, std::nullopt})
                  .order_id;
    orders_.settle(id);
    return id;
  }

  std::int64_t count(const std::string& sql) {
    return db_.read([&](store::Connection& c) {
      auto stmt = c.prepare(sql.c_str());
      stmt.step();
      return stmt.integer(0);
    });
  }

  // What a supplier delivered for its purchase `order` of item `ref`.
  std::int64_t deliver(const char* code, const char* ref, std::int64_t order,
                       std::vector<std::string> lines) {
    return db_.write([&](store::Connection& c) {
      std::int64_t added = 0;
      const auto pool = suppliers::member_pool(c, code, ref);
      for (std::size_t i = 0; i < lines.size(); ++i)
        added += suppliers::deliver_line(c, {.supplier_code = code,
                                             .order_id = order,
                                             .line_no = static_cast<std::int64_t>(i),
                                             .pool_key = pool,
                                             .line = lines[i],
                                             .item_ref = std::string(ref),
                                             .partner_id = std::nullopt}) == suppliers::LineOutcome::added;
      return added;
    });
  }

  test::TempDir dir_;
  store::Database db_{dir_.file(), store::migrations()};
  store::Stores stores_{db_};
  mail::Mailer mailer_{db_};
  payments::SandboxWechatPay wechat_;
  orders::SandboxSupplier supplier_;
  suppliers::DirectSourcing sourcing_{supplier_};
  orders::OrderService orders_{
      db_, stores_, mailer_, {&wechat_, nullptr}, &sourcing_, orders::OrderSettings{}};
};

TEST_F(Sourcing, DirectOrdersFailOverInPrimaryOrderAndRefundWhenEveryMemberFails) {
  supplier_.set_refusing("accsmarket", true);
  auto second = paid_order();
  orders_.deliver_from_supplier(second);
  auto delivered = orders_.find(second);
  EXPECT_EQ(delivered->fulfill_status, "delivered");
  EXPECT_FALSE(delivered->credentials.value_or("").empty());
  // Bought from the second member: its supplier recorded the procurement.
  EXPECT_EQ(count("SELECT COUNT(*) FROM direct_procurements WHERE account_email = 'buyer@buyaccs.sandbox'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM direct_procurements"), 1);

  for (const char* code : {"buyaccs", "thirdsupplier"}) supplier_.set_refusing(code, true);
  auto none = paid_order(2);
  orders_.deliver_from_supplier(none);
  auto refunded = orders_.find(none);
  EXPECT_EQ(refunded->fulfill_status, "refunded");
  EXPECT_FALSE(refunded->credentials.has_value() && !refunded->credentials->empty());
  EXPECT_EQ(stores_.accounts.customer_by_email("buyer@example.com")->balance_cents, 600);
  // The failed attempts left no procurement behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM direct_procurements"), 1);
}

TEST_F(Sourcing, PoolOrdersSellWhatTheMembersSuppliersDeliveredExactlyOnce) {
  set_mode("pool");
  // AccsMarket delivers for item 40031 (member 31), BuyAccs for goods 1032
  // (member 32), and the same delivery is seen again: nothing twice, and a
  // credential already in one member's pool not in another's either.
  EXPECT_EQ(deliver("accsmarket", "40031", 1, {"a1----p", "a2----p"}), 2);
  EXPECT_EQ(deliver("accsmarket", "40031", 1, {"a1----p", "a2----p"}), 0);
  EXPECT_EQ(deliver("buyaccs", "1032", 1, {"b1----p", "a1----p", "b2----p"}), 2);
  EXPECT_EQ(deliver("buyaccs", "1032", 2, {"b1----p"}), 0);
  // Goods no member stands for keep their own pool.
  EXPECT_EQ(deliver("buyaccs", "9999", 3, {"c1----p"}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credentials WHERE pool_key = 'buyaccs/9999'"), 1);

  auto product = stores_.catalogue.product(1);
  ASSERT_TRUE(product);
  EXPECT_EQ(product->types[0].variants[0].sourcing_mode, store::SourcingMode::Pool);
  EXPECT_EQ(product->types[0].variants[0].stock, 4);

  // Concurrent buyers share the four units: each sold once, never more.
  std::vector<std::string> ids(6);
  std::vector<std::thread> buyers;
  for (int i = 0; i < 6; ++i)
    buyers.emplace_back([&, i] {
      try {
        ids[i] = paid_order();
      } catch (const std::exception&) {
      }
    });
  for (auto& t : buyers) t.join();
  std::multiset<std::string> sold;
  for (const auto& id : ids)
    if (!id.empty()) sold.insert(orders_.find(id)->credentials.value_or(""));
  EXPECT_EQ(sold.size(), 4u);
  EXPECT_EQ(std::set<std::string>(sold.begin(), sold.end()).size(), 4u);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM credentials WHERE order_id IS NULL AND pool_key LIKE 'supplier-item-%'"),
      0);
}

TEST_F(Sourcing, APoolFallingToTheThresholdAsksForOneRestockHoweverManySalesRace) {
  set_mode("pool");
  db_.write([](store::Connection& c) {
    c.exec("UPDATE platform_subcategories SET auto_restock = 1, restock_threshold = 3, restock_qty = 10");
  });
  deliver("accsmarket", "40031", 1, {"1", "2", "3", "4", "5", "6", "7", "8"});
  std::vector<suppliers::RestockRequest> placed;
  suppliers::Restocker restocker(db_, [&](const suppliers::RestockRequest& request) {
    placed.push_back(request);
    return std::string("placed");
  });
  orders_.on_pool_sale([&](store::Connection& c, std::string_view pool) { restocker.after_sale(c, pool); });

  for (int i = 0; i < 4; ++i) paid_order();  // 4 left: above the threshold
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_restocks"), 0);
  std::vector<std::thread> sales;
  for (int i = 0; i < 4; ++i) sales.emplace_back([&] { paid_order(); });
  for (auto& t : sales) t.join();
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_restocks"), 1);
  EXPECT_EQ(restocker.place_open(), 1);
  EXPECT_EQ(restocker.place_open(), 0);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].pool_key, "lv/7");
  EXPECT_EQ(placed[0].supplier_code, "accsmarket");  // the primary member's supplier
  EXPECT_EQ(placed[0].supplier_ref, "40031");
  EXPECT_EQ(placed[0].quantity, 10);

  // The restock arrives; a later fall asks again, once.
  deliver("accsmarket", "40031", 2, {"9", "10", "11", "12", "13"});
  paid_order();  // 4 left: the placed request is done
  paid_order();  // 3 left: a new one
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_restocks WHERE state = 'open'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_restocks WHERE state = 'done'"), 1);
}

}  // namespace
}  // namespace morvik
