// After-sales over HTTP on the real service: reissues delivered exactly once
// per request whatever the console repeats, clear refusals for bad requests,
// and the inbound-mail webhook admitting only signed, fresh, first-time
// deliveries.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "aftersales/inbound_mail.hpp"
#include "harness/service_under_test.hpp"
#include "store/stores.hpp"

namespace morvik {
namespace {

using json = nlohmann::json;
using structured::Value;

// The one staff address the fixture signs in as. The reissue record's operator field is expected
// to equal it.
constexpr const char* kStaff = "ops@example.com";
constexpr const char* kBuyer = "buyer@example.com";
// Every placed order and every stocked credential carries this pool key, so reissues draw only
// from rows inserted by stock(). The raw count queries below repeat it as a literal.
constexpr const char* kPool = "aftersales-test-pool";

// Starts from the sandbox configuration and lists only kStaff as staff. That is what makes the
// fixture's sign-in produce an authorization the admin routes accept.
service::ServiceConfig with_staff() {
  service::ServiceConfig config = test::ServiceUnderTest::sandbox();
  config.staff_emails = {kStaff};
  return config;
}

// Inserts an order straight into the store, without checkout, for a single item owned by kBuyer. A
// null credentials pointer leaves the field at its default. refund_due also marks fulfilment as
// failed.
void place(store::Database& db, const std::string& order_id, int status, const char* credentials = nullptr,
           bool refund_due = false) {
  store::Order o;
  o.order_id = order_id;
  o.product_id = 1;
  o.title = "测试邮箱";
  o.quantity = 1;
  o.email = kBuyer;
  o.currency = "CNY";
  // Total equals unit price only because quantity is fixed at 1.
  o.unit_price_cents = o.total_cents = 1000;
  o.sourcing_mode = "pool";
  o.pool_key = kPool;
  o.status = status;
  if (credentials) o.credentials = credentials;
  o.refund_due = refund_due;
  if (refund_due) o.fulfill_status = "failed";
  o.created_at = store::now_ms();
  // The expiry is 30 minutes after creation: 30 * 60 * 1000 = 1,800,000 ms.
  o.expires_at = o.created_at + 30 * 60 * 1000;
  db.write([&](store::Connection& c) { store::OrdersStore::insert(c, o); });
}

// Adds count unassigned credentials to kPool, with secrets login0----pw up to
// login{count-1}----pw. Later queries treat a row as taken once its order_id is set.
void stock(store::Database& db, int count) {
  db.write([&](store::Connection& c) {
    for (int i = 0; i < count; ++i)
      c.prepare("INSERT INTO credentials (pool_key, secret, created_at) VALUES (?1, ?2, 0)")
          .bind(1, kPool)
          .bind(2, "login" + std::to_string(i) + "----pw")
          .run();
  });
}

// Returns the first column of the first row as an integer, so it only suits single-row aggregates
// such as count(*).
std::int64_t count(store::Database& db, const char* sql) {
  return db.read([&](store::Connection& c) {
    auto stmt = c.prepare(sql);
    stmt.step();
    return stmt.integer(0);
  });
}

// Each test gets a fresh service built from with_staff. The constructor body runs after both
// members exist, so the staff sign-in is in place before any post().
class AfterSalesTest : public ::testing::Test {
 protected:
  AfterSalesTest() { service_.sign_in_staff(kStaff); }

  // Every request made through this helper carries the signed-in staff's authorization.
  test::Reply post(const std::string& path, const json& body) {
    return client_.post_json(service_.url(path), body, {service_.authorization()});
  }
  // All placed orders use kBuyer, so this list holds every buyer mail a test triggers.
  std::vector<store::Mail> mails() { return store::MailOutbox(service_.db()).sent_to(kBuyer); }

  test::ServiceUnderTest service_{with_staff()};
  test::HttpClient client_;
};

// R2 and R4 are owed refunds, R3 is unpaid, and R1 is paid with credentials. The unfiltered list
// comes back in the reverse of the order they were placed.
TEST_F(AfterSalesTest, OrdersOwedARefundAreAFilterOfTheList) {
  place(service_.db(), "R1", store::order_status::paid, "sent----pw");
  place(service_.db(), "R2", store::order_status::paid, nullptr, true);
  place(service_.db(), "R3", store::order_status::awaiting_payment);
  place(service_.db(), "R4", store::order_status::paid, nullptr, true);
  // Returns the row ids together with the whole data object, so the paging checks can read hasMore
  // and nextCursor.
  auto ids = [&](Value input) {
    json list = service_.query("orders.adminOrderList", input);
    std::vector<std::string> found;
    for (const auto& row : list["data"]["rows"]) found.push_back(row["orderId"]);
    return std::pair{found, list["data"]};
  };
  // Filters combine: refundDue with orderId R1 matches nothing because R1 is not owed a refund.
  // refundDue false gives the full list rather than its complement.
  struct Case {
    const char* name;
    Value input;
    std::vector<std::string> expected;
  } cases[] = {
      {"all orders", Value::object({{"limit", 10}}), {"R4", "R3", "R2", "R1"}},
      {"refund due", Value::object({{"refundDue", true}, {"limit", 10}}), {"R4", "R2"}},
      {"refund due off", Value::object({{"refundDue", false}, {"limit", 10}}), {"R4", "R3", "R2", "R1"}},
      {"refund due and a number", Value::object({{"refundDue", true}, {"orderId", "R1"}, {"limit", 10}}), {}},
      {"refund due and an address",
       Value::object({{"refundDue", true}, {"email", kBuyer}, {"limit", 10}}),
       {"R4", "R2"}},
  };
  for (const auto& c : cases) {
    // Labels any failing expectation with the case name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(c.input).first, c.expected);
  }

  // Pages of the filter go on from the cursor, and the rows say what is owed.
  auto [first, page] = ids(Value::object({{"refundDue", true}, {"limit", 1}}));
  // With limit 1, the first page holds only the newest refund-due order and reports that more
  // exist.
  EXPECT_EQ(first, std::vector<std::string>{"R4"});
  EXPECT_EQ(page["rows"][0]["refundDue"], true);
  EXPECT_EQ(page["hasMore"], true);
  // Passing nextCursor back as beforeId continues the same filter. Only two orders are owed
  // refunds, so the second page ends the list.
  auto [second, rest] = ids(Value::object(
      {{"refundDue", true}, {"limit", 1}, {"beforeId", page["nextCursor"].get<std::string>()}}));
  EXPECT_EQ(second, std::vector<std::string>{"R2"});
  EXPECT_EQ(rest["hasMore"], false);
}

// P1 already holds its original credentials. Five credentials are stocked, so the reissue of 2
// leaves 3.
TEST_F(AfterSalesTest, AReissueIsDeliveredOnceHoweverOftenItsRequestArrives) {
  place(service_.db(), "P1", store::order_status::paid, "original----pw");
  stock(service_.db(), 5);
  // The same idempotency key is sent all three times, so every send is one request.
  const json request = {{"orderId", "P1"}, {"num", 2}, {"idempotencyKey", "dialog-0001"}};

  // A double click: the same request twice at once, then once more later.
  std::vector<long> statuses(2);
  // Each thread has its own HttpClient and writes only its own slot in statuses, so the two sends
  // race without sharing client state.
  std::vector<std::thread> clicks;
  for (int i = 0; i < 2; ++i)
    clicks.emplace_back([&, i] {
      test::HttpClient own;
      statuses[i] =
          own.post_json(service_.url("/api/admin/reissue"), request, {service_.authorization()}).status;
    });
  for (auto& click : clicks) click.join();
  // Both concurrent sends must succeed; neither one is refused as a duplicate.
  EXPECT_EQ(statuses, (std::vector<long>{200, 200}));
  auto again = post("/api/admin/reissue", request);
  EXPECT_EQ(again.status, 200);
  // A later repeat still answers 200 and reports that it repeated an earlier delivery.
  EXPECT_EQ(again.json()["repeated"], true);

  // Despite three sends there is one reissue row, two credentials assigned to P1 and one mail.
  EXPECT_EQ(count(service_.db(), "SELECT count(*) FROM reissues"), 1);
  EXPECT_EQ(count(service_.db(), "SELECT count(*) FROM credentials WHERE order_id = 'P1'"), 2);
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_NE(mails()[0].subject.find("补发"), std::string::npos);

  // The list shows the record with who did it and what went out.
  json list = service_.query("orders.adminOrderList", Value::object({{"orderId", "P1"}, {"limit", 1}}));
  ASSERT_TRUE(list.contains("data")) << list.dump();
  const json& record = list["data"]["rows"][0]["records"][0];
  EXPECT_EQ(record["status"], "delivered");
  EXPECT_EQ(record["num"], 2);
  EXPECT_EQ(record["source"], "kami_pool");
  EXPECT_EQ(record["operator"], kStaff);
  // The two secrets are login0 and login1, the first two rows stock() inserted, joined by a
  // newline.
  EXPECT_EQ(record["kami"], "login0----pw\nlogin1----pw");
  EXPECT_EQ(list["data"]["rows"][0]["status"], 3) << "paid and delivered";

  // Asking for more than is left fails whole and reports the shortfall.
  auto short_pool =
      post("/api/admin/reissue", {{"orderId", "P1"}, {"num", 4}, {"idempotencyKey", "dialog-0002"}});
  // After 2 of the 5 were taken, 3 remain. Asking for 4 answers 409 with a message quoting both
  // numbers. The count below shows none of the 3 were taken.
  EXPECT_EQ(short_pool.status, 409);
  EXPECT_EQ(short_pool.json()["error"], "库存不足:需要 4,仅剩 3");
  EXPECT_EQ(
      count(service_.db(),
            "SELECT count(*) FROM credentials WHERE order_id IS NULL AND pool_key = 'aftersales-test-pool'"),
      3);
  EXPECT_EQ(mails().size(), 1u);

  // Resend mails the reissued credentials again.
  auto resend = post("/api/admin/resend-kami", {{"orderId", "P1"}});
  EXPECT_EQ(resend.status, 200);
  // The resend reports reissue mode and sends a second mail, carrying the reissued credentials
  // rather than the original ones.
  EXPECT_EQ(resend.json()["mode"], "reissue");
  EXPECT_EQ(mails().size(), 2u);
}

// UNPAID is awaiting payment. BARE is paid but has no credentials, so it has nothing to resend.
TEST_F(AfterSalesTest, RefusesBadRequestsClearlyAndDeliversNothing) {
  place(service_.db(), "UNPAID", store::order_status::awaiting_payment);
  place(service_.db(), "BARE", store::order_status::paid);
  stock(service_.db(), 5);
  // A null error means only the status is checked for that case.
  const struct {
    const char* path;
    json body;
    long status;
    const char* error;
  } cases[] = {
      {"/api/admin/reissue",
       {{"orderId", "NOPE"}, {"num", 1}, {"idempotencyKey", "k-unknown"}},
       404,
       "订单不存在"},
      {"/api/admin/reissue",
       {{"orderId", "UNPAID"}, {"num", 1}, {"idempotencyKey", "k-unpaid"}},
       409,
       "订单未付款,不能补发"},
      {"/api/admin/reissue", {{"orderId", "BARE"}, {"num", 0}, {"idempotencyKey", "k-zero"}}, 400, nullptr},
      {"/api/admin/reissue", {{"orderId", "BARE"}, {"num", 101}, {"idempotencyKey", "k-many"}}, 400, nullptr},
      {"/api/admin/reissue", {{"orderId", "BARE"}, {"num", 1}}, 400, nullptr},
      {"/api/admin/resend-kami", {{"orderId", "BARE"}}, 409, "该订单没有可发送的卡密"},
      {"/api/admin/resend-kami", {{"orderId", "NOPE"}}, 404, "订单不存在"},
  };
  // Counts 0 and 101 are both refused, and so is a reissue without an idempotencyKey.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body.dump());
    auto reply = post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error);
    }
  }
  // After all the refusals, no pool credential is assigned to any order and no mail went out.
  EXPECT_EQ(count(service_.db(),
                  "SELECT count(*) FROM credentials WHERE order_id IS NOT NULL AND pool_key = "
                  "'aftersales-test-pool'"),
            0);
  EXPECT_TRUE(mails().empty());

  // A key used for one order cannot deliver to another.
  ASSERT_EQ(
      post("/api/admin/reissue", {{"orderId", "BARE"}, {"num", 1}, {"idempotencyKey", "k-shared"}}).status,
      200);
  // OTHER is placed only after k-shared has delivered to BARE.
  place(service_.db(), "OTHER", store::order_status::paid);
  // Reusing that key for a different order answers 409, so a key stays bound to the order it first
  // served.
  EXPECT_EQ(
      post("/api/admin/reissue", {{"orderId", "OTHER"}, {"num", 1}, {"idempotencyKey", "k-shared"}}).status,
      409);
}

// ------------------------------------------------------- inbound mail ----

constexpr const char* kSecret = "whbvq_oDFhmS6qtEzdlE1tJKBhR0YulC8oBvV4BT==";

// One rule for mail from supplier.test. It takes orderNo from the subject with "Order #(\w+)" and
// kami from the text with "Account: (\S+)", both using group 1. The update flag decides whether
// the matched order is changed. The notice template fills in those two captures. Callers match on
// the rule name when a save is refused.
json rule(bool update) {
  return {{"id", "r_1"},
          {"name", "供应商完成通知"},
          {"enabled", true},
          {"match", {{"from", "supplier.test"}}},
          {"parse",
           {{"orderNo", {{"source", "subject"}, {"regex", "Order #(\\w+)"}, {"group", 1}}},
            {"kami", {{"source", "text"}, {"regex", "Account: (\\S+)"}, {"group", 1}}}}},
          {"order", {{"update", update}, {"setStatus", "delivered"}}},
          {"lark", {{"target", "order"}, {"template", "订单 {{orderNo}} 已完成\n卡密:{{kami}}"}}}};
}

// Builds an email.received event. For SUP123 the subject is "Order #SUP123 completed", which the
// rule reads as SUP123. \S+ stops at the newline, so kami becomes acct-9----pw.
std::string mail_event(const std::string& order_no) {
  return json{{"type", "email.received"},
              {"data",
               {{"from", "notice@supplier.test"},
                {"to", {"inbox@shop.test"}},
                {"subject", "Order #" + order_no + " completed"},
                {"text", "Account: acct-9----pw\nThanks"}}}}
      .dump();
}

// The secret is saved with spaces around it. Deliveries signed with the bare kSecret still verify,
// so the surrounding whitespace is dropped. dryRun is on for the whole test.
TEST_F(AfterSalesTest, WebhookAdmitsOnlySignedFreshFirstDeliveries) {
  ASSERT_EQ(post("/api/admin/resend/config", {{"signingSecret", std::string("  ") + kSecret + " "},
                                              {"enabled", true},
                                              {"dryRun", true},
                                              {"rules", json::array({rule(true)})}})
                .status,
            200);
  auto config =
      client_.fetch(service_.url("/api/admin/resend/config"), {"GET", "", {service_.authorization()}});
  // Reading the config back tells whether a secret is set, and the body must not contain a
  // fragment of that secret.
  EXPECT_EQ(config.json()["secretSet"], true);
  EXPECT_EQ(config.body.find("dGSilR1nnDofoK2r"), std::string::npos) << "the secret is never shown";

  // Signature timestamps are whole seconds since the epoch, not milliseconds.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::string body = mail_event("SUP123");
  // The signature header puts a non-matching entry before the real one, so the valid case shows
  // that any matching entry is enough. With sign false the header is omitted entirely.
  auto deliver = [&](const std::string& id, std::int64_t at, const std::string& secret, bool sign = true) {
    const std::string ts = std::to_string(at);
    std::vector<std::string> headers = {"svix-id: " + id, "svix-timestamp: " + ts};
    if (sign)
      headers.push_back("svix-signature: v1,bogus " + aftersales::sign_delivery(secret, id, ts, body));
    headers.push_back("Content-Type: application/json");
    return client_.fetch(service_.url(aftersales::kInboundMailPath), {"POST", body, headers}).status;
  };
  // Cases run in order. The replayed case reuses msg_1 only after it was accepted, and the stale
  // and future cases sit 1 s and 60 s outside the tolerance.
  const struct {
    const char* name;
    std::string id;
    std::int64_t at;
    std::string secret;
    bool sign;
    long status;
  } cases[] = {
      {"valid", "msg_1", now, kSecret, true, 200},
      {"replayed", "msg_1", now, kSecret, true, 409},
      {"wrong secret", "msg_2", now, "whsec_d3Jvbmctc2VjcmV0", true, 401},
      {"stale", "msg_3", now - aftersales::kSignatureToleranceSeconds - 1, kSecret, true, 401},
      {"from the future", "msg_4", now + aftersales::kSignatureToleranceSeconds + 60, kSecret, true, 401},
      {"unsigned", "msg_5", now, kSecret, false, 401},
  };
  for (const auto& c : cases) EXPECT_EQ(deliver(c.id, c.at, c.secret, c.sign), c.status) << c.name;
  EXPECT_EQ(count(service_.db(), "SELECT count(*) FROM inbound_mails"), 1)
      << "only the valid one is recorded";
  // The one stored mail has outcome dry_run because the saved config has dryRun on.
  EXPECT_EQ(count(service_.db(), "SELECT count(*) FROM inbound_mails WHERE outcome = 'dry_run'"), 1);
}

TEST_F(AfterSalesTest, RulesCompleteTheOrderOnlyOutsideDryRunAndOnlyOnce) {
  // The raw update gives DIRECT1 the supplier number SUP9, which the rule extracts, and sets it to
  // processing, so completing it is observable.
  place(service_.db(), "DIRECT1", store::order_status::paid);
  service_.db().write([](store::Connection& c) {
    c.exec(
        "UPDATE orders SET supplier_order_no = 'SUP9', fulfill_status = 'processing' WHERE order_id = "
        "'DIRECT1'");
  });
  // Each save resends the secret and enabled, so only dry_run and the rules vary between saves.
  auto save = [&](bool dry_run, json rules) {
    return post("/api/admin/resend/config",
                {{"signingSecret", kSecret}, {"enabled", true}, {"dryRun", dry_run}, {"rules", rules}});
  };
  // A pattern that does not compile is refused with the rule's name.
  json bad = rule(true);
  // An unclosed group makes the kami pattern fail to compile.
  bad["parse"]["kami"]["regex"] = "Account: ([";
  auto refused = save(false, json::array({bad}));
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.json()["error"].get<std::string>().find("供应商完成通知"), std::string::npos);

  // Signs with a fresh timestamp each call, so no delivery goes stale. The ids m1 to m4 are all
  // distinct, so none counts as a replay.
  auto deliver = [&](const std::string& id, const std::string& order_no) {
    const std::string ts = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    const std::string body = mail_event(order_no);
    return client_
        .fetch(service_.url(aftersales::kInboundMailPath),
               {"POST",
                body,
                {"svix-id: " + id, "svix-timestamp: " + ts,
                 "svix-signature: " + aftersales::sign_delivery(kSecret, id, ts, body),
                 "Content-Type: application/json"}})
        .json();
  };
  ASSERT_EQ(save(true, json::array({rule(true)})).status, 200);
  // In dry run the match is only reported: no mail is sent, and the order is completed later, by
  // m3.
  EXPECT_EQ(deliver("m1", "SUP9")["outcome"], "dry_run");
  EXPECT_TRUE(mails().empty()) << "dry-run writes nothing";

  // The completion notice goes to the staff's order chat.
  service_.mutation(
      "settings.setSupportIntegrationConfig",
      Value(json{
          {"telegram", {{"botToken", "bot-token"}, {"supportChatId", "-100"}, {"orderChatId", "-300"}}}}));
  // Dry run is switched off only after Telegram is configured with the order chat -300.
  ASSERT_EQ(save(false, json::array({rule(true)})).status, 200);
  // The extracted number is looked up as a supplier order number, so NOSUCH finds nothing.
  EXPECT_EQ(deliver("m2", "NOSUCH")["outcome"], "order_not_found");
  EXPECT_EQ(deliver("m3", "SUP9")["outcome"], "completed");
  // A second mail for an order already completed answers already_delivered, and no second buyer
  // mail goes out.
  EXPECT_EQ(deliver("m4", "SUP9")["outcome"], "already_delivered");
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_NE(mails()[0].text.find("acct-9----pw"), std::string::npos);
  // The order now holds the extracted kami as its credentials and is marked delivered.
  auto order = store::OrdersStore(service_.db()).find("DIRECT1");
  EXPECT_EQ(order->credentials, "acct-9----pw");
  EXPECT_EQ(order->fulfill_status, "delivered");

  const json events =
      client_.fetch(service_.url("/api/admin/resend/events"), {"GET", "", {service_.authorization()}}).json();
  // Events come newest first: index 0 is m4 and index 1 is m3. The notice text is the template
  // filled with SUP9 and acct-9----pw.
  const json& newest = events["events"][0];
  EXPECT_EQ(newest["outcome"], "already_delivered");
  const json& completed = events["events"][1];
  EXPECT_EQ(completed["orderId"], "DIRECT1");
  EXPECT_EQ(completed["noticeText"], "订单 SUP9 已完成\n卡密:acct-9----pw");

  // Flushes queued chat messages so the sandbox's sent list includes the completion notice.
  service_.service().chat_channels().drain();
  const json posted = client_.get(service_.url("/api/sandbox/chat/sent?platform=telegram")).json();
  ASSERT_EQ(posted.size(), 1u) << posted.dump();
  // The notice went to orderChatId -300, not supportChatId -100, because the rule targets the
  // order chat.
  EXPECT_EQ(posted[0]["chatId"], "-300");
  EXPECT_NE(posted[0]["text"].get<std::string>().find("卡密:acct-9----pw"), std::string::npos);
}

}  // namespace
}  // namespace morvik
