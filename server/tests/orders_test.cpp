// Orders and payments on a real SQLite file: the order flow in process for
// the races, and the whole service over HTTP for the endpoints.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "accounts/account_service.hpp"
#include "channel/payload_transformer.hpp"
#include "harness/http_client.hpp"
#include "harness/service_under_test.hpp"
#include "harness/temp_dir.hpp"
#include "http/http_server.hpp"
#include "mail/mailer.hpp"
#include "mail/smtp_transport.hpp"
#include "orders/order_service.hpp"
#include "orders/sandbox_supplier.hpp"
#include "payments/sandbox_providers.hpp"
#include "service/service.hpp"
#include "shop/refusal.hpp"
#include "store/schema.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using orders::Purchase;
using shop::Reason;
using shop::Refusal;
using structured::Value;

using test::TempDir;

// Splits text at each '\n' into lines without the separators. Empty text yields no lines, and a
// trailing newline yields a final empty line, so "a\nb" gives {"a","b"} and "a\n" gives {"a",""}.
// The tests count delivered credentials with it, one per line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The !text.empty() test is what makes empty input return nothing; without it start 0 <= size 0
  // would push one empty string.
  while (start <= text.size() && !text.empty()) {
    auto end = text.find('\n', start);
    // When no newline is left, end is npos and end - start is a huge count, which substr clamps to
    // the rest of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// ------------------------------------------------------ the order flow ----

// A small shop: product 1 sells a pool-stocked variant, a direct-sourced one
// and a batch type (at least 3, in steps of 2); product 2 is an older
// yuan-priced product.
class OrderFlow : public ::testing::Test {
 protected:
  // Seeds fixed ids the tests rely on. Type 10 ('single') sells at 150 cents with minimum 1 and
  // step 1. Type 11 ('batch') sells at 100 cents with minimum 3 and step 2. Variant 100 draws from
  // pool 'pool-a', 101 is direct-sourced with 2 units of direct_stock, and 102 draws from
  // 'pool-b'. The legacy product 2 costs 990 cents and draws from pool 'legacy'.
  OrderFlow() {
    db_.write([](store::Connection& c) {
      c.exec(R"sql(
        INSERT INTO products (id, kind, title, title_en, pay_type, created_at)
          VALUES (1, 'social', '测试邮箱', 'Test Mail', '自动发货', 0);
        INSERT INTO product_types (id, product_id, subcategory, sell_price_cents, min_order_qty, order_step)
          VALUES (10, 1, 'single', 150, 1, 1), (11, 1, 'batch', 100, 3, 2);
        INSERT INTO product_variants (id, type_id, external_id, sourcing_mode, pool_key, direct_stock)
          VALUES (100, 10, 'pool', 'pool', 'pool-a', 0), (101, 10, 'direct', 'direct', NULL, 2),
                 (102, 11, 'bulk', 'pool', 'pool-b', 0);
        INSERT INTO products (id, kind, title, price_cents, pool_key, created_at)
          VALUES (2, 'legacy', '会员兑换码', 990, 'legacy', 0);
      )sql");
    });
  }

  // Adds count distinct credentials to the pool, e.g. stock("pool-a", 2) adds "pool-a-user0----pw"
  // and "pool-a-user1----pw". Because each line is unique, a set of delivered lines shows whether
  // a credential went out twice.
  void stock(const std::string& pool, int count) {
    std::vector<std::string> secrets;
    for (int i = 0; i < count; ++i) secrets.push_back(pool + "-user" + std::to_string(i) + "----pw");
    stores_.catalogue.add_credentials(pool, secrets);
  }

  // Builds a purchase of product 1 by variant external id. The default type "single" costs 150
  // cents a unit, so unit("pool", 2) is $3.00.
  static Purchase unit(const std::string& variant, std::int64_t quantity = 1,
                       const std::string& type = "single") {
    Purchase p;
    p.product_id = 1;
    p.quantity = quantity;
    p.product_type = type;
    p.variant_external_id = variant;
    p.locale = shop::Locale::en;
    return p;
  }

  // Places an order to be paid by WeChat but does not pay it. The order stays awaiting payment and
  // holds its units until settle() or the expiry sweep. It throws a Refusal when the purchase
  // breaks a rule.
  std::string wechat_order(const Purchase& purchase, const std::string& email = "buyer@example.com") {
    return orders_.create({purchase, email, shop::PaymentMethod::wechat, std::nullopt}).order_id;
  }

  // A logged-in customer with this balance; returns the session token.
  std::string customer(const std::string& email, std::int64_t cents) {
    // The customer row and its opening credit are written in the same write call. A zero balance
    // writes no ledger entry, so the ledger holds only real movements.
    auto id = db_.write([&](store::Connection& c) {
      auto customer_id = store::AccountStore::ensure_customer(c, email);
      if (cents > 0) store::AccountStore::credit(c, customer_id, cents, store::ledger_type::adjust);
      return customer_id;
    });
    return accounts_.create_session(id);
  }

  // As the balance endpoint has it: the gate turns the token into the customer first.
  orders::BalanceOrder pay_from_balance(const std::string& token, const Purchase& purchase) {
    // gate_.admit resolves the session token through accounts_.customer_by_token. An unknown token
    // ends in a Refusal with Reason::unauthorized, as the refusal test expects, before any order
    // is attempted.
    nlohmann::json body = {{"sessionToken", token}};
    access::Caller caller = gate_.admit(access::Access::Customer, input::Input(body), "");
    return orders_.pay_from_balance(*caller.customer, purchase);
  }

  std::int64_t balance(const std::string& email) {
    // Dereferences the lookup without a check, so it may only be called for an address that
    // already has a customer row.
    return stores_.accounts.customer_by_email(email)->balance_cents;
  }

  // Returns the first column of the first row of a one-value query. A non-empty text is bound to
  // ?1; an empty one binds nothing, so queries without a parameter need none.
  std::int64_t count(const char* sql, std::string_view text = {}) {
    return db_.read([&](store::Connection& c) {
      auto stmt = c.prepare(sql);
      if (!text.empty()) stmt.bind(1, text);
      stmt.step();
      return stmt.integer(0);
    });
  }
  // Counts outbox mails whose body contains the order id anywhere; instr gives 0 when the id is
  // absent. A test expecting 1 thus checks that the outcome was mailed exactly once.
  std::int64_t mails_about(const std::string& order_id) {
    return count("SELECT COUNT(*) FROM mail_outbox WHERE instr(body, ?1) > 0", order_id);
  }

  // Members are built in declaration order, and that order matters. db_ opens the file dir_ names.
  // stores_ and mailer_ use db_. orders_ takes the providers, supplier and clock declared above
  // it, and gate_ looks customers up through accounts_.
  TempDir dir_;
  store::Database db_{dir_.file(), store::migrations()};
  store::Stores stores_{db_};
  mail::Mailer mailer_{db_};
  payments::SandboxWechatPay wechat_;
  payments::SandboxCryptoPay crypto_{[] { return payments::default_crypto_currencies(); }};
  orders::SandboxSupplier supplier_;
  // Milliseconds on the injected clock; tests move it forward to cross the order expiry. It is
  // atomic because the race tests read it from many threads at once.
  std::atomic<std::int64_t> now_{1'760'000'000'000};
  orders::OrderService orders_{
      db_, stores_, mailer_, {&wechat_, &crypto_}, &supplier_, orders::OrderSettings{}, [this] {
        return now_.load();
      }};
  accounts::AccountService accounts_{db_, stores_.accounts, stores_.settings, mailer_, {}};
  access::NoStaff staff_;
  access::Gate gate_{[this](const std::string& token) { return accounts_.customer_by_token(token); }, staff_};
};

// Two settle calls for one provider order and one balance purchase must each fire on_paid once.
// The balance purchase refused for a zero balance fires nothing. Every call here runs on this one
// thread, so the vector is shared without a lock.
TEST_F(OrderFlow, EveryPaidOrderIsAnnouncedOnceWhicheverWayItWasPaid) {
  std::vector<std::string> announced;
  orders_.on_paid([&](const store::Order& order) { announced.push_back(order.order_id); });
  stock("pool-a", 2);
  const std::string by_provider = wechat_order(unit("pool"));
  orders_.settle(by_provider);
  orders_.settle(by_provider);  // the provider repeats its callback
  const std::string by_balance =
      pay_from_balance(customer("wallet@example.com", 1000), unit("pool")).order_id;
  EXPECT_THROW(pay_from_balance(customer("poor@example.com", 0), unit("pool")), Refusal);
  EXPECT_EQ(announced, (std::vector<std::string>{by_provider, by_balance}));
}

TEST_F(OrderFlow, ConcurrentPaymentsAndPurchasesNeverOversellOrRepeatACredential) {
  stock("pool-a", 8);
  std::vector<std::string> placed, tokens;
  // Unpaid orders hold their units from creation, so these are placed before any thread starts.
  for (int i = 0; i < 8; ++i) placed.push_back(wechat_order(unit("pool")));
  for (int i = 0; i < 8; ++i) tokens.push_back(customer("c" + std::to_string(i) + "@example.com", 1000));

  std::atomic<int> bought{0}, sold_out{0};
  std::vector<std::thread> threads;
  for (const auto& id : placed) threads.emplace_back([&, id] { orders_.settle(id); });
  for (const auto& token : tokens)
    threads.emplace_back([&, token] {
      try {
        pay_from_balance(token, unit("pool"));
        ++bought;
      } catch (const Refusal& e) {
        EXPECT_EQ(e.reason(), Reason::out_of_stock);
        ++sold_out;
      }
    });
  for (auto& t : threads) t.join();

  std::set<std::string> delivered;
  int credential_lines = 0;
  // Reads every order id, balance purchases included. A refused balance purchase creates no order,
  // so every row found must be paid.
  auto all = db_.read([](store::Connection& c) {
    auto stmt = c.prepare("SELECT order_id FROM orders");
    std::vector<std::string> ids;
    while (stmt.step()) ids.push_back(stmt.text(0));
    return ids;
  });
  int failed = 0;
  for (const auto& id : all) {
    auto order = orders_.find(id);
    ASSERT_EQ(order->status, store::order_status::paid);
    EXPECT_EQ(mails_about(id), 1) << "every paid order mails its outcome once";
    // An order with credentials counts each line as one delivered unit. One without credentials
    // must be a paid order recorded as failed with a refund due.
    if (order->credentials) {
      for (const auto& line : lines_of(*order->credentials)) {
        delivered.insert(line);
        ++credential_lines;
      }
    } else {
      EXPECT_EQ(order->fulfill_status, "failed");
      EXPECT_TRUE(order->refund_due);
      ++failed;
    }
  }
  EXPECT_EQ(credential_lines, 8);
  EXPECT_EQ(delivered.size(), 8u) << "no credential went out twice";
  // Each of the 16 single-unit buyers either received a line (8 in all) or ended as a failed order
  // or a refusal, so failed plus sold_out is 16 - 8 = 8.
  EXPECT_EQ(failed + sold_out, 8) << "eight units, sixteen buyers";
  // No stocked credential is left without an order, so all 8 went out.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credentials WHERE order_id IS NULL"), 0);
  // A purchase that found the pool empty charged nothing.
  for (int i = 0; i < 8; ++i) {
    auto email = "c" + std::to_string(i) + "@example.com";
    // 1000 - 150 = 850 for a buyer who got a unit; any other value would be a partial or double
    // charge.
    EXPECT_TRUE(balance(email) == 1000 || balance(email) == 850) << email;
  }
  // Only balance buyers who succeeded end at 850, so their number must match the bought counter.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE balance_cents = 850"), bought.load());
}

// Ten threads spend one $5.00 balance through the same session token on $1.50 units, and 20 units
// in stock leave balance as the only limit. 500 / 150 allows 3 purchases and leaves 50 cents. The
// other 7 must be refused for insufficient balance with this exact message.
TEST_F(OrderFlow, ABalanceNeverGoesBelowZero) {
  stock("pool-a", 20);
  std::string token = customer("spender@example.com", 500);
  std::atomic<int> bought{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&] {
      try {
        pay_from_balance(token, unit("pool"));
        ++bought;
      } catch (const Refusal& e) {
        EXPECT_EQ(e.reason(), Reason::insufficient_balance);
        EXPECT_EQ(std::string(e.what()), "Insufficient balance, please recharge");
        ++refused;
      }
    });
  for (auto& t : threads) t.join();

  EXPECT_EQ(bought, 3);  // $1.50 each out of $5.00
  EXPECT_EQ(balance("spender@example.com"), 50);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 3) << "a refused purchase leaves no order";
  // The opening credit of +500 and three charges of -150 sum to 50, the final balance.
  EXPECT_EQ(count("SELECT SUM(delta_cents) FROM ledger_entries"), 50) << "the ledger adds up to the balance";
  EXPECT_EQ(count("SELECT COUNT(*) FROM credentials WHERE order_id IS NOT NULL"), 3);
}

// Settling delivers the units and mails once. Settling again must return already_settled and leave
// the credentials, the mail count and the assigned credentials unchanged.
TEST_F(OrderFlow, SettlingAgainChangesNothing) {
  stock("pool-a", 3);
  std::string id = wechat_order(unit("pool", 2));
  EXPECT_EQ(orders_.find(id)->status, store::order_status::awaiting_payment);

  EXPECT_EQ(orders_.settle(id), payments::Settlement::settled);
  auto paid = orders_.find(id);
  ASSERT_TRUE(paid->credentials);
  EXPECT_EQ(lines_of(*paid->credentials).size(), 2u);
  EXPECT_TRUE(stores_.accounts.customer_by_email("buyer@example.com"))
      << "the buyer's address became an account";

  EXPECT_EQ(orders_.settle(id), payments::Settlement::already_settled);
  EXPECT_EQ(orders_.find(id)->credentials, paid->credentials);
  EXPECT_EQ(mails_about(id), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credentials WHERE order_id IS NOT NULL"), 2);

  // Ids that are not orders, including one shaped like a recharge number, give nullopt rather than
  // a settlement.
  EXPECT_EQ(orders_.settle("000000000000"), std::nullopt) << "not an order";
  EXPECT_EQ(orders_.settle("R123456"), std::nullopt) << "recharges are settled elsewhere";
}

TEST_F(OrderFlow, UnpaidOrdersHoldTheirUnitsUntilTheyTimeOut) {
  // With 3 units, on_time holds 1 and late holds 2, leaving 0. A third order is then refused at
  // creation, and a balance purchase is refused without charging.
  stock("pool-a", 3);
  std::string on_time = wechat_order(unit("pool"));
  std::string late = wechat_order(unit("pool", 2));
  EXPECT_EQ(stores_.catalogue.find_unit({1, "single", "pool"})->stock, 0) << "both orders hold their units";
  EXPECT_THROW(wechat_order(unit("pool")), Refusal) << "refused up front";
  std::string token = customer("rich@example.com", 1000);
  EXPECT_THROW(pay_from_balance(token, unit("pool")), Refusal);
  EXPECT_EQ(balance("rich@example.com"), 1000);
  // Read from a default OrderSettings, the same settings the fixture passes to orders_.
  const std::int64_t expiry = orders::OrderSettings{}.expiry_ms;

  // One millisecond before expiry both orders are still open, so on_time can still be paid.
  now_ += expiry - 1;
  EXPECT_EQ(orders_.settle(on_time), payments::Settlement::settled);
  EXPECT_EQ(orders_.find(late)->status_at(orders_.now()), store::order_status::awaiting_payment);

  // At exactly the expiry, status_at already reports late as timed out; the stored status changes
  // only when expire_due runs.
  now_ += 1;
  EXPECT_EQ(orders_.find(late)->status_at(orders_.now()), store::order_status::timed_out)
      << "read before any sweep";
  // The sweep counts only late, since on_time is paid. Its 2 units go back to the pool, and a
  // second sweep finds nothing left to expire.
  EXPECT_EQ(orders_.expire_due(), 1);
  EXPECT_EQ(orders_.find(late)->status, store::order_status::timed_out);
  EXPECT_EQ(orders_.find(on_time)->status, store::order_status::paid);
  EXPECT_EQ(stores_.catalogue.find_unit({1, "single", "pool"})->stock, 2) << "its units went back";
  EXPECT_EQ(orders_.expire_due(), 0);
}

// A payment the provider confirms after the order timed out is the buyer's
// money: the order is fulfilled when the units are there, else recorded as
// paid with a refund due, and the buyer is mailed either way.
TEST_F(OrderFlow, LatePaymentsAreHonoured) {
  // Three orders reach expiry together. before_sweep is paid at expiry while it still holds its
  // pool unit. after_sweep is paid after the sweep released its unit. sold_meanwhile's 2 direct
  // units are sold to another buyer between its timeout and its payment.
  stock("pool-a", 2);
  const std::int64_t expiry = orders::OrderSettings{}.expiry_ms;
  std::string before_sweep = wechat_order(unit("pool"));
  std::string after_sweep = wechat_order(unit("pool"));
  std::string sold_meanwhile = wechat_order(unit("direct", 2));
  now_ += expiry;
  EXPECT_EQ(orders_.settle(before_sweep), payments::Settlement::settled) << "still holding its unit";
  // The sweep expires after_sweep and sold_meanwhile, releasing one pool unit and both direct
  // units.
  EXPECT_EQ(orders_.expire_due(), 2);
  // The direct variant's two units are sold to someone else after the timeout.
  std::string token = customer("other@example.com", 1000);
  pay_from_balance(token, unit("direct", 2));
  // The released pool unit is still free, so after_sweep is filled from it. sold_meanwhile finds
  // no direct units and is kept as paid but unfilled; its second confirmation returns
  // already_settled.
  EXPECT_EQ(orders_.settle(after_sweep), payments::Settlement::settled);
  EXPECT_EQ(orders_.settle(sold_meanwhile), payments::Settlement::settled);
  EXPECT_EQ(orders_.settle(sold_meanwhile), payments::Settlement::already_settled);

  for (const auto& id : {before_sweep, after_sweep}) {
    auto order = orders_.find(id);
    EXPECT_EQ(order->status, store::order_status::paid);
    // value_or("") turns missing credentials into zero lines, so the check fails instead of
    // throwing.
    EXPECT_EQ(lines_of(order->credentials.value_or("")).size(), 1u);
    EXPECT_EQ(mails_about(id), 1);
  }
  auto unfilled = orders_.find(sold_meanwhile);
  EXPECT_EQ(unfilled->status, store::order_status::paid);
  EXPECT_EQ(unfilled->fulfill_status, "failed");
  EXPECT_TRUE(unfilled->refund_due) << "staff list it: SELECT ... FROM orders WHERE refund_due = 1";
  EXPECT_EQ(mails_about(sold_meanwhile), 1);
}

TEST_F(OrderFlow, DirectSourcedOrdersWaitForTheSupplierWhichDeliversOrRefunds) {
  // The supplier has 2 units: two orders take them, a third is refused up front.
  std::string first = customer("first@example.com", 500), second = customer("second@example.com", 500);
  // A direct-sourced purchase is not filled at payment: the balance purchase returns with
  // processing set and waits for the supplier.
  auto by_balance = pay_from_balance(first, unit("direct"));
  std::string by_wechat = wechat_order(unit("direct"));
  EXPECT_TRUE(by_balance.processing);
  // A try/catch instead of EXPECT_THROW lets the refusal reason be checked.
  try {
    pay_from_balance(second, unit("direct"));
    ADD_FAILURE() << "a third unit was sold";
  } catch (const Refusal& e) {
    EXPECT_EQ(e.reason(), Reason::out_of_stock);
  }
  EXPECT_THROW(wechat_order(unit("direct")), Refusal);
  // The refused balance purchase charged nothing.
  EXPECT_EQ(balance("second@example.com"), 500);
  // Once settled, the WeChat order is processing as well, and neither order has mailed, because
  // both wait on the supplier.
  orders_.settle(by_wechat);
  for (const auto& id : {by_balance.order_id, by_wechat}) {
    EXPECT_EQ(orders_.find(id)->fulfill_status, "processing");
    EXPECT_EQ(mails_about(id), 0);
  }

  // The supplier delivers by_balance its one unit, and the order is marked delivered.
  orders_.deliver_from_supplier(by_balance.order_id);
  auto delivered = orders_.find(by_balance.order_id);
  EXPECT_EQ(delivered->fulfill_status, "delivered");
  EXPECT_EQ(lines_of(delivered->credentials.value_or("")).size(), 1u);

  // The supplier fails the order paid by WeChat: the buyer, who has an account
  // since paying, gets the money in the wallet.
  supplier_.refusing = true;
  // The refused order's 150 cents go to the wallet of the account the buyer's address became at
  // payment. refund_due stays false because the money is already back.
  orders_.deliver_from_supplier(by_wechat);
  auto refunded = orders_.find(by_wechat);
  EXPECT_EQ(refunded->fulfill_status, "refunded");
  EXPECT_FALSE(refunded->refund_due);
  EXPECT_EQ(balance("buyer@example.com"), 150);
  for (const auto& id : {by_balance.order_id, by_wechat}) EXPECT_EQ(mails_about(id), 1);

  orders_.deliver_from_supplier(by_wechat);  // no longer processing: nothing happens
  EXPECT_EQ(balance("buyer@example.com"), 150);
}

// Every rejected creation throws a Refusal with a fixed English message and leaves no order and no
// charge. Pools hold more than the quantities tried, so only the rule under test can fail: pool-a
// has 8 for the 9-unit case, and legacy has 25 so that 21 fails on the per-order limit of 20, not
// on stock.
TEST_F(OrderFlow, RefusesPurchasesOutsideTheRulesAndCreatesNothing) {
  stock("pool-a", 8);
  stock("pool-b", 10);
  stock("legacy", 25);
  // Legacy purchases carry no type or variant, only product, quantity and locale.
  auto legacy = [](std::int64_t num) {
    Purchase p;
    p.product_id = 2;
    p.quantity = num;
    p.locale = shop::Locale::en;
    return p;
  };
  auto without_variant = unit("pool");
  without_variant.variant_external_id.reset();
  auto unknown_product = unit("pool");
  unknown_product.product_id = 99;
  // The defaults are WeChat, no currency and a valid address, so each case overrides only what it
  // tests.
  struct Case {
    const char* name;
    Purchase purchase;
    std::string message;
    std::string payment = "微信";
    std::optional<std::string> currency = std::nullopt;
    std::string email = "buyer@example.com";
  };
  const std::string unknown = "This product does not exist or is no longer on sale";
  const std::string batch_rule = "Quantity must meet the order rules (at least 3, in steps of 2)";
  // The batch rule admits 3, 5, 7 and so on: 2 is below the minimum and 4 is off the step from 3.
  // The coin case sets one $1.50 unit against that coin's $20.00 minimum.
  const std::vector<Case> cases = {
      {"unknown product", unknown_product, unknown},
      {"no variant", without_variant, "Please choose a variant first"},
      {"unknown variant", unit("nope"), unknown},
      {"no quantity", unit("pool", 0), "Please enter a valid quantity"},
      {"below the minimum", unit("bulk", 2, "batch"), batch_rule},
      {"off the step", unit("bulk", 4, "batch"), batch_rule},
      {"above the stock", unit("pool", 9), "Not enough stock"},
      {"above the order limit", legacy(21), "At most 20 per order"},
      {"bad e-mail", unit("pool"), "Please enter a valid email", "微信", std::nullopt, "buyer@example"},
      {"alipay", unit("pool"), "This payment method is not supported", "支付宝"},
      {"unknown coin", unit("pool"), "This currency is not supported", "crypto", "doge"},
      {"below the coin's minimum", unit("pool"), "Order $1.50 is below this currency's minimum of $20.00",
       "crypto", "usdterc20"},
  };
  for (const auto& c : cases) {
    try {
      orders_.create({c.purchase, c.email, shop::order_payment(c.payment), c.currency});
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Refusal& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
  std::string token = customer("poor@example.com", 100);
  // Balance refusals are checked by reason. A stale token is unauthorized, the legacy product is
  // invalid for balance payment, and 100 cents cannot buy a 150-cent unit.
  for (auto [token_used, purchase, code] :
       {std::tuple{std::string("stale"), unit("pool"), Reason::unauthorized},
        std::tuple{token, legacy(1), Reason::invalid},
        std::tuple{token, unit("pool"), Reason::insufficient_balance}}) {
    try {
      pay_from_balance(token_used, purchase);
      ADD_FAILURE() << static_cast<int>(code) << ": accepted";
    } catch (const Refusal& e) {
      EXPECT_EQ(e.reason(), code);
    }
  }
  // None of the refused attempts created an order or charged the balance.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(balance("poor@example.com"), 100);

  // Quantities the rules allow go through.
  EXPECT_NO_THROW(wechat_order(unit("bulk", 5, "batch")));
  // 5 is the minimum 3 plus one step of 2, and 20 is exactly the per-order limit, so both are
  // accepted where 4 and 21 were not.
  EXPECT_NO_THROW(wechat_order(legacy(20)));
}

TEST_F(OrderFlow, PaymentDetailsFollowTheMethod) {
  stock("pool-a", 14);  // each unpaid order holds its units
  // A WeChat order gets the sandbox QR image path and payment link for its id and no crypto
  // address.
  auto wechat =
      orders_.create({unit("pool", 2), "buyer@example.com", shop::PaymentMethod::wechat, std::nullopt});
  EXPECT_EQ(wechat.payment.qrcode_url, payments::SandboxWechatPay::qr_image_path(wechat.order_id));
  EXPECT_EQ(wechat.payment.pay_url, payments::SandboxWechatPay::payment_link(wechat.order_id));
  EXPECT_FALSE(wechat.payment.pay_address);

  auto xrp = orders_.create({unit("pool", 4), "buyer@example.com", shop::PaymentMethod::crypto, "xrp"});
  EXPECT_FALSE(xrp.payment.qrcode_url);
  EXPECT_EQ(xrp.payment.pay_address->front(), 'r');
  EXPECT_EQ(xrp.payment.pay_amount, "10") << "$6.00 at $0.60";
  EXPECT_TRUE(xrp.payment.payin_extra_id) << "XRP needs a destination tag";
  // The clock has not moved since creation, so the whole expiry, in seconds, remains.
  EXPECT_EQ(xrp.payment.remaining_seconds, orders::OrderSettings{}.expiry_ms / 1000);

  auto btc = orders_.create({unit("pool", 8), "buyer@example.com", shop::PaymentMethod::crypto, "btc"});
  EXPECT_EQ(btc.payment.pay_amount, "0.0002") << "$12.00 at $60000";
  EXPECT_FALSE(btc.payment.payin_extra_id);
  // The stored payment reads back under the name "crypto".
  EXPECT_EQ(shop::order_payment_name(orders_.find(btc.order_id)->payment), "crypto");
}

// --------------------------------------------------------------- SMTP ----

// One SMTP conversation on a loopback port, without TLS or login; keeps
// what the client sent as the message.
class SmtpSink {
 public:
  // Binds a zeroed loopback address whose port 0 lets the system pick a free port; getsockname
  // then reads the chosen port for the test's SMTP URL. serve runs on its own thread because
  // accept and read block.
  SmtpSink() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down and closing the listener makes a pending accept fail when no client ever
  // connected, so serve returns and join does not hang.
  ~SmtpSink() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  // Joining waits until the client has ended the conversation with QUIT or a closed connection, so
  // message_ is complete and no longer written. The no-op thread put in its place keeps the
  // destructor's join valid.
  std::string message() {
    thread_.join();
    thread_ = std::thread([] {});
    return message_;
  }

 private:
  // Accepts one client and answers it line by line. EHLO gets a two-line reply, and DATA switches
  // to collecting lines until a lone ".". QUIT ends the session, and any other command gets 250.
  // Collected lines keep their CRLF.
  void serve() {
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    // Reply write errors are ignored; (void)! discards the result.
    auto say = [&](const std::string& line) { (void)!write(client, line.data(), line.size()); };
    std::string buffer;
    // Returns the next CRLF-terminated line, reading more into buffer as needed. It returns
    // nullopt once the client closes or a read fails, which ends the loop below.
    auto next_line = [&]() -> std::optional<std::string> {
      for (;;) {
        if (auto end = buffer.find("\r\n"); end != std::string::npos) {
          std::string line = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          return line;
        }
        char chunk[4096];
        auto n = read(client, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
    };
    say("220 sink ready\r\n");
    bool in_data = false;
    while (auto line = next_line()) {
      if (in_data) {
        if (*line == ".") {
          in_data = false;
          say("250 queued\r\n");
        } else {
          message_ += *line + "\r\n";
        }
      } else if (line->rfind("EHLO", 0) == 0) {
        say("250-sink\r\n250 8BITMIME\r\n");
      } else if (*line == "DATA") {
        in_data = true;
        say("354 go on\r\n");
      } else if (*line == "QUIT") {
        say("221 bye\r\n");
        break;
      } else {
        say("250 ok\r\n");
      }
    }
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string message_;
};

// Decodes a base64 body that may be split over lines. EVP_DecodeBlock writes 3 bytes for every 4
// input characters and counts padding as zero bytes, so one byte is dropped per trailing '='. For
// example, 8 characters ending in "==" give 6 bytes, of which 2 are dropped, leaving 4. text is
// taken by value because its CRs and LFs are erased.
std::string unbase64(std::string text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!text.empty() && text.back() == '=') {
    text.pop_back();
    out.pop_back();
  }
  return out;
}

// Relays one secret mail through a real SMTP exchange with the sink, then checks the headers, the
// decoded body and the outbox row.
TEST(MailRelay, MailsGoIntoTheOutboxAndOutOverSmtp) {
  TempDir dir;
  store::Database db(dir.file(), store::migrations());
  SmtpSink sink;
  mail::SmtpSettings settings{"smtp://127.0.0.1:" + std::to_string(sink.port()), "", "", "shop@example.com"};
  {
    mail::Mailer mailer(db, std::make_unique<mail::SmtpTransport>(settings));
    // Marked secret: its text leaves the outbox once it went out.
    mailer.send({"buyer@example.com", "【云栈铺】订单 1 已发货", "卡密:\nlogin----password", 0, true});
    // relay_pending sends the queued mail. The mailer's scope closes before the test reads the
    // sink.
    mailer.relay_pending();
  }
  // Blocks until the SMTP conversation has ended.
  std::string message = sink.message();
  // Headers end at the first blank line; what follows is the base64 of the UTF-8 text.
  auto headers_end = message.find("\r\n\r\n");
  ASSERT_NE(headers_end, std::string::npos) << message;
  std::string headers = message.substr(0, headers_end);
  EXPECT_NE(headers.find("From: shop@example.com"), std::string::npos);
  EXPECT_NE(headers.find("To: buyer@example.com"), std::string::npos);
  EXPECT_NE(headers.find("Subject: =?UTF-8?B?"), std::string::npos)
      << "the subject is encoded, not raw UTF-8";
  EXPECT_EQ(unbase64(message.substr(headers_end + 4)), "卡密:\nlogin----password");

  // One outbox row, whose relay state is "sent".
  auto [outbox, state] = db.read([](store::Connection& c) {
    auto stmt = c.prepare("SELECT COUNT(*), MAX(relay_state) FROM mail_outbox");
    stmt.step();
    return std::pair{stmt.integer(0), stmt.text(1)};
  });
  EXPECT_EQ(outbox, 1);
  EXPECT_EQ(state, "sent");
  EXPECT_EQ(store::MailOutbox(db).sent_to("buyer@example.com").at(0).text, "");

  EXPECT_THROW(mail::SmtpTransport({"http://example.com", "", "", "shop@example.com"}),
               std::invalid_argument);
  EXPECT_THROW(mail::SmtpTransport({"smtp://example.com", "", "", "Shop <shop@example.com>"}),
               std::invalid_argument);
}

// Neither mailer has a transport. A mail marked secret keeps its text only in the mailer built
// with keep_secrets, plain mails keep theirs, and mails older than kKeepMs leave the outbox.
TEST(MailRelay, CodeMailsAreKeptOnlyForTheSandboxAndOldMailsLeave) {
  TempDir dir;
  store::Database db(dir.file(), store::migrations());
  store::MailOutbox outbox(db);
  const std::int64_t now = store::now_ms();
  mail::Mailer service(db, nullptr, /*keep_secrets=*/false);
  mail::Mailer sandbox(db, nullptr, /*keep_secrets=*/true);
  // Timestamped one millisecond past the keep window.
  service.send({"old@example.com", "old", "long ago", now - mail::Mailer::kKeepMs - 1});
  service.send({"a@example.com", "code", "Your login code is 123456", now, true});
  service.send({"a@example.com", "order", "Your order", now});
  sandbox.send({"b@example.com", "code", "Your login code is 654321", now, true});

  // sent_to lists the mail sent last at index 0, so index 1 is the code mail sent before the order
  // mail.
  EXPECT_EQ(outbox.sent_to("a@example.com").at(1).text, "") << "no relay, no sandbox: nobody reads it";
  EXPECT_EQ(outbox.sent_to("a@example.com").at(0).text, "Your order");
  EXPECT_EQ(outbox.sent_to("b@example.com").at(0).text, "Your login code is 654321");
  EXPECT_TRUE(outbox.sent_to("old@example.com").empty()) << "pruned";
}

// -------------------------------------------------- over HTTP, sandbox ----

class OrdersService : public ::testing::Test {
 protected:
  // A mutation as the front end sends it; {"data": ...} or {"error": ...}.
  json mutation(const std::string& path, const Value& input) { return service_.mutation(path, input); }
  // Posts JSON straight to an endpoint, outside the procedure envelope.
  test::Reply post(const std::string& path, const json& body) {
    return http_.post_json(service_.url(path), body);
  }
  test::Reply fetch(const std::string& url) { return http_.get(url); }
  // Posts a url-encoded form, as an HTML form on the sandbox pay page would.
  test::Reply post_form(const std::string& path, const std::string& form) {
    return http_.post(service_.url(path), form, "application/x-www-form-urlencoded");
  }
  // Lists the mails the sandbox recorded for an address as a JSON array, each with its text.
  json mails(const std::string& to) { return fetch(service_.url("/api/sandbox/mail?to=" + to)).json(); }

  // Declared first because db_ and base_ are initialised from it.
  test::ServiceUnderTest service_;
  store::Database& db_ = service_.db();
  const std::string base_ = service_.base();
  test::HttpClient http_;
};

// Runs a WeChat order over HTTP from creation through the QR, lookup and payment resume, then
// sandbox payment, a repeated payment and the single mail. The mixed-case address is stored
// lowercased.
TEST_F(OrdersService, AWechatOrderIsPaidOnceThroughTheSandboxControl) {
  json created = mutation("orders.create", json{{"product_id", 1},
                                                {"num", 2},
                                                {"email", "Buyer@Example.com"},
                                                {"payment", "微信"},
                                                {"subcategory", "tg-protocol"},
                                                {"variantExternalId", "tg-us"},
                                                {"locale", "zh"}});
  ASSERT_TRUE(created.contains("data")) << created.dump();
  std::string id = created["data"]["order_id"];
  // qrcode_url is a path on the service, so base_ is prefixed.
  test::Reply qr = fetch(base_ + created["data"]["qrcode_url"].get<std::string>());
  EXPECT_EQ(qr.status, 200);
  EXPECT_EQ(qr.content_type(), "image/svg+xml");
  EXPECT_EQ(qr.body.rfind("<svg", 0), 0u);

  // In the order record status 0 is unpaid and 1 is paid.
  EXPECT_EQ(mutation("orders.byOrderId", Value(id))["data"]["status"], 0);
  // For an unpaid order, orders.payment returns the existing payment details rather than opening a
  // new payment.
  json resumed = mutation("orders.payment", Value(id))["data"];
  EXPECT_EQ(resumed["qrcode_url"], created["data"]["qrcode_url"]) << "the same payment, not a new one";
  EXPECT_EQ(resumed["payment"], "微信");
  EXPECT_EQ(resumed["amount_usd"], 5.2);
  EXPECT_GT(resumed["amount_cny"].get<double>(), 5.2);
  EXPECT_GT(resumed["remaining_seconds"].get<int>(), 0);
  // Settling by WeChat before anything is paid leaves the order at status 0.
  EXPECT_EQ(post("/api/orders/settle-wx", {{"orderId", id}}).json_or_discarded()["status"], 0)
      << "nothing paid yet";

  // The sandbox control pays the order, which settles it and delivers two credentials; afterwards
  // there is no payment to resume.
  test::Reply paid = post("/api/sandbox/pay", {{"orderId", id}});
  EXPECT_EQ(paid.status, 200);
  json record = mutation("orders.byOrderId", Value(id))["data"];
  EXPECT_EQ(record["status"], 1);
  EXPECT_TRUE(mutation("orders.payment", Value(id))["data"].is_null()) << "nothing left to pay";
  EXPECT_EQ(record["email"], "buyer@example.com");
  EXPECT_EQ(record["payment"], "微信");
  EXPECT_EQ(record["payment_usd"], 5.2);
  EXPECT_EQ(lines_of(record["kami"]).size(), 2u);

  // A second payment is answered 200 with alreadySettled, and the credentials stay the same; only
  // one mail exists, containing them.
  test::Reply again = post("/api/sandbox/pay", {{"orderId", id}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json_or_discarded()["alreadySettled"], true);
  EXPECT_EQ(mutation("orders.byOrderId", Value(id))["data"]["kami"], record["kami"]);
  json sent = mails("buyer@example.com");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0]["text"].get<std::string>().find(lines_of(record["kami"])[0]), std::string::npos);

  // An unknown id gets 404 from the sandbox control and null data from the lookup.
  EXPECT_EQ(post("/api/sandbox/pay", {{"orderId", "000"}}).status, 404);
  EXPECT_TRUE(mutation("orders.byOrderId", Value("000"))["data"].is_null());
  // The request's zh locale selects the wording of the refusal message.
  json refused = mutation("orders.create", json{{"product_id", 999},
                                                {"num", 1},
                                                {"email", "a@example.com"},
                                                {"payment", "微信"},
                                                {"locale", "zh"}});
  EXPECT_EQ(refused["error"]["message"], "商品不存在或已下架");
}

TEST_F(OrdersService, BalanceAndSupplierEndpointsAnswerWhatTheFormsRead) {
  // Without a session token the balance endpoint answers 401 with code "unauthorized".
  test::Reply anonymous = post("/api/orders/balance", {{"productId", 1},
                                                       {"num", 1},
                                                       {"subcategory", "tg-protocol"},
                                                       {"variantExternalId", "tg-us"},
                                                       {"locale", "en"}});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.json_or_discarded()["code"], "unauthorized");

  auto customer_id = db_.write(
      [](store::Connection& c) { return store::AccountStore::ensure_customer(c, "b@example.com"); });
  // A separate AccountService on the same database mints a session that the running service
  // accepts, as the 402 below shows. The new customer has no balance, hence insufficient_balance.
  store::Stores stores(db_);
  mail::OutboxTransport outbox(stores.mail);
  accounts::AccountService accounts(db_, stores.accounts, stores.settings, outbox, {});
  std::string token = accounts.create_session(customer_id);
  test::Reply poor = post("/api/orders/balance", {{"sessionToken", token},
                                                  {"productId", 1},
                                                  {"num", 1},
                                                  {"subcategory", "tg-protocol"},
                                                  {"variantExternalId", "tg-us"},
                                                  {"locale", "en"}});
  EXPECT_EQ(poor.status, 402);
  EXPECT_EQ(poor.json_or_discarded()["code"], "insufficient_balance");

  // A Stores on the same database reads the supplier item's stock before and after the sale.
  store::Stores shop(db_);
  const std::int64_t stock_before = shop.catalogue.supplier_item(1)->total_stock;
  // Payment system "109" is accepted, and the answer links to the sandbox supplier pay page for
  // the new order.
  test::Reply created =
      post("/api/accsmarket/order",
           {{"productId", 1}, {"quantity", 2}, {"email", "am@example.com"}, {"paymentSystem", "109"}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string page = created.json_or_discarded()["paymentUrl"];
  std::string order_id = created.json_or_discarded()["orderId"];
  EXPECT_EQ(page, base_ + "/api/sandbox/supplier/pay?order=" + order_id);
  // Before payment the page shows the confirm control; after confirmation it shows the status
  // instead.
  EXPECT_NE(fetch(page).body.find("id=\"confirm\""), std::string::npos);
  test::Reply confirmed = post_form("/api/sandbox/supplier/pay", "order=" + order_id);
  // Confirming redirects with 303.
  EXPECT_EQ(confirmed.status, 303);
  EXPECT_NE(fetch(page).body.find("id=\"status\""), std::string::npos);
  // A second confirmation must not deliver again: still one mail, and stock lowered by the 2 units
  // once.
  post_form("/api/sandbox/supplier/pay", "order=" + order_id);
  EXPECT_EQ(mails("am@example.com").size(), 1u) << "confirmed twice, delivered once";
  EXPECT_EQ(shop.catalogue.supplier_item(1)->total_stock, stock_before - 2) << "the sale lowered the stock";

  json delivered = mutation("orders.byOrderId", Value(order_id))["data"];
  EXPECT_EQ(delivered["status"], 1);
  EXPECT_EQ(delivered["fulfill_status"], "delivered");
  EXPECT_EQ(lines_of(delivered["kami"]).size(), 2u);
  // The mailed credentials must match what the order lookup returns.
  EXPECT_NE(mails("am@example.com")[0]["text"].get<std::string>().find(lines_of(delivered["kami"])[0]),
            std::string::npos)
      << "the mailed credentials are the ones the lookup shows";

  // An unknown payment system is a 400. This request sets no locale, and its error text differs
  // from the en-locale refusal in the last test.
  test::Reply unknown_system =
      post("/api/accsmarket/order",
           {{"productId", 1}, {"quantity", 1}, {"email", "am@example.com"}, {"paymentSystem", "999"}});
  EXPECT_EQ(unknown_system.status, 400);
  EXPECT_EQ(unknown_system.json_or_discarded()["error"], "不支持该支付方式");
}

// A client that retries after a timeout sends the same Idempotency-Key: it
// gets the first answer and nothing is bought or opened twice.
TEST_F(OrdersService, RepeatedPurchasesWithOneKeyHappenOnce) {
  std::string token = service_.customer_token("keyed@example.com");
  // The balance of 10000 cents is set directly, without a ledger entry, and covers every purchase
  // below.
  db_.write([](store::Connection& c) {
    c.prepare("UPDATE customers SET balance_cents = 10000 WHERE email = 'keyed@example.com'").run();
  });
  json purchase = {
      {"sessionToken", token},        {"productId", 1}, {"num", 1}, {"subcategory", "tg-protocol"},
      {"variantExternalId", "tg-us"}, {"locale", "en"}};
  // Adds the Idempotency-Key header only for a non-empty key, so buy(body, "") sends none.
  auto buy = [&](const json& body, const std::string& key) {
    return http_.post_json(service_.url("/api/orders/balance"), body,
                           key.empty() ? std::vector<std::string>{} : std::vector{"Idempotency-Key: " + key});
  };
  auto orders = [&] {
    return db_.read([](store::Connection& c) {
      auto stmt = c.prepare("SELECT COUNT(*) FROM orders");
      stmt.step();
      return stmt.integer(0);
    });
  };

  // The first use of a key buys once. Replays with the same key and body return the first answer
  // unchanged and buy nothing, leaving 1 order.
  test::Reply first = buy(purchase, "attempt-1");
  ASSERT_EQ(first.status, 200) << first.body;
  for (int i = 0; i < 2; ++i) {
    test::Reply again = buy(purchase, "attempt-1");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json_or_discarded(), first.json_or_discarded()) << "the first answer";
  }
  EXPECT_EQ(orders(), 1);
  json more = purchase;
  more["num"] = 2;
  // The same key with a different body (num 2) is a 409 whose error names the header, and a
  // malformed key is a 400.
  test::Reply reused = buy(more, "attempt-1");
  EXPECT_EQ(reused.status, 409) << "same key, another purchase";
  EXPECT_NE(reused.json_or_discarded().value("error", "").find("Idempotency-Key"), std::string::npos);
  EXPECT_EQ(buy(purchase, "bad key!").status, 400);
  // A first request the service never finished (it stopped mid-way) is not run again.
  db_.write([](store::Connection& c) {
    c.exec(
        "INSERT INTO idempotency_keys (scope, key, request_hash, answer, created_at) SELECT scope, "
        "'cut-off', "
        "request_hash, '', created_at FROM idempotency_keys WHERE key = 'attempt-1'");
  });
  EXPECT_EQ(buy(purchase, "cut-off").status, 409);
  EXPECT_EQ(orders(), 1);
  // Without the header two identical requests buy twice, taking the count from 1 to 3.
  EXPECT_EQ(buy(purchase, "").status, 200);
  EXPECT_EQ(buy(purchase, "").status, 200);
  EXPECT_EQ(orders(), 3) << "without a key each request is a purchase";

  // Order creation and recharges through the procedures.
  Value order = json{{"product_id", 1},
                     {"num", 1},
                     {"email", "keyed@example.com"},
                     {"payment", "微信"},
                     {"subcategory", "tg-protocol"},
                     {"variantExternalId", "tg-us"},
                     {"locale", "zh"}};
  // Procedures take the header through service_.mutation's last argument. Repeating key order-1
  // returns the same answer and adds only one order, 3 to 4.
  json created = service_.mutation("orders.create", order, {}, {"Idempotency-Key: order-1"});
  ASSERT_TRUE(created.contains("data")) << created.dump();
  EXPECT_EQ(service_.mutation("orders.create", order, {}, {"Idempotency-Key: order-1"}), created);
  EXPECT_EQ(orders(), 4);
  Value recharge = json{{"sessionToken", token}, {"amountUsd", 10}, {"payMethod", "weixin"}};
  // Repeating key recharge-1 returns the first recharge, and a new key opens another with a
  // different answer.
  json opened = service_.mutation("account.createRecharge", recharge, {}, {"Idempotency-Key: recharge-1"});
  ASSERT_TRUE(opened.contains("data")) << opened.dump();
  EXPECT_EQ(service_.mutation("account.createRecharge", recharge, {}, {"Idempotency-Key: recharge-1"}),
            opened);
  EXPECT_NE(service_.mutation("account.createRecharge", recharge, {}, {"Idempotency-Key: recharge-2"}),
            opened);
}

TEST_F(OrdersService, AnUnpaidSupplierOrderIsFoundByNumberAndAmongTheBuyersOrders) {
  // An unpaid supplier order with payment system 104 is found by its number at status 0, with its
  // address lowercased and no kami field.
  test::Reply created = post("/api/accsmarket/order", {{"productId", 1},
                                                       {"quantity", 1},
                                                       {"email", "Late@Example.com"},
                                                       {"paymentSystem", "104"},
                                                       {"locale", "en"}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string order_id = created.json_or_discarded()["orderId"];
  json record = mutation("orders.byOrderId", Value(order_id))["data"];
  EXPECT_EQ(record["status"], 0);
  EXPECT_EQ(record["email"], "late@example.com");
  EXPECT_FALSE(record.contains("kami"));
  // Listing the buyer's orders by the lowercased address finds the unpaid order alone.
  auto listed = store::OrdersStore(db_).orders_of_email("late@example.com", 5, std::nullopt);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].order_id, order_id);

  test::Reply refused = post("/api/accsmarket/order", {{"productId", 1},
                                                       {"quantity", 1},
                                                       {"email", "late@example.com"},
                                                       {"paymentSystem", "999"},
                                                       {"locale", "en"}});
  // With locale en the refusal for an unknown payment system comes in English.
  EXPECT_EQ(refused.json_or_discarded()["error"], "This payment method is not supported");
}

}  // namespace
}  // namespace morvik
