// The BuyAccs and NOVPROXY suppliers over HTTP on the real service and its
// sandbox counterparts: purchases settled into the pool exactly once, clear
// states for a garbled answer and a refused key, pasted credentials without
// duplicates, and the low-traffic alarm's cool-down.
#include <gtest/gtest.h>

#include "harness/service_under_test.hpp"
#include "store/settings_store.hpp"

namespace morvik {
namespace {

using json = nlohmann::json;
using structured::Value;

// The same address goes into the config's staff list and into the sign-in, so every request the
// helpers send carries a staff session.
constexpr const char* kStaff = "ops@example.com";

// Starts from the sandbox configuration and only adds the staff list; the fixture uses it to
// initialise `service_`, which happens before the constructor body signs in.
service::ServiceConfig with_staff() {
  service::ServiceConfig config = test::ServiceUnderTest::sandbox();
  config.staff_emails = {kStaff};
  return config;
}

// Each test builds its own service and client, so sandbox modes, orders and pools never carry over
// between tests.
class SupplierTest : public ::testing::Test {
 protected:
  SupplierTest() {
    service_.sign_in_staff(kStaff);
    // The sandbox's NOVPROXY and BuyAccs start in normal mode; tests switch.
  }

  // GET with an empty body; like the other helpers it sends the staff authorization header.
  test::Reply get(const std::string& path) {
    return client_.fetch(service_.url(path), {"GET", "", {service_.authorization()}});
  }
  test::Reply post(const std::string& path, const json& body) {
    return client_.post_json(service_.url(path), body, {service_.authorization()});
  }
  // The body goes out as the JSON's dump text, with the content type named explicitly.
  test::Reply patch(const std::string& path, const json& body) {
    return client_.fetch(
        service_.url(path),
        {"PATCH", body.dump(), {service_.authorization(), "Content-Type: application/json"}});
  }
  // Sandbox control calls carry no authorization. On a non-200 reply the ASSERT returns from this
  // helper only; the failure is still recorded against the test.
  void control(const std::string& name, const json& body) {
    ASSERT_EQ(client_.post_json(service_.url("/sandbox/" + name + "/control"), body).status, 200);
  }
  // Counts every row of the pool, whether sold or not, so a repeated settle that added rows would
  // show up here.
  std::int64_t pool_size(const std::string& pool_key) {
    return service_.db().read([&](store::Connection& c) {
      auto row = c.prepare("SELECT COUNT(*) FROM credentials WHERE pool_key = ?1");
      row.bind(1, pool_key);
      row.step();
      return row.integer(0);
    });
  }
  // Syncs every linked subcategory; the item of `external_id` afterwards.
  json synced_item(std::int64_t external_id) {
    // Each call runs one sync task. The loop follows `nextIndex` until `finished`. A reply without
    // `finished` counts as finished, so an error reply cannot keep the loop going.
    for (std::int64_t index = 0;;) {
      json step = post("/api/buyaccs/sync", {{"taskIndex", index}}).json();
      EXPECT_EQ(step["ok"], true) << step.dump();
      if (step.value("finished", true)) break;
      index = step["nextIndex"].get<std::int64_t>();
    }
    // The search may match more than one item, so only the exact `external_id` is taken.
    json page = get("/api/buyaccs/products?page=1&search=" + std::to_string(external_id)).json();
    for (const auto& item : page["items"])
      if (item["external_id"] == external_id) return item;
    // Non-fatal: the test goes on with a null item and fails at its next check.
    ADD_FAILURE() << "not synced: " << external_id << " " << page.dump();
    return json();
  }

  test::ServiceUnderTest service_{with_staff()};
  test::HttpClient client_;
};

// Task 0 is one of four; it inserts one good and skips one sold only in packs of ten. Running the
// same task again finds the good already present and counts it as updated, not inserted.
TEST_F(SupplierTest, SyncFilesGoodsUnderLinkedSubcategoriesAndSkipsPacks) {
  json first = post("/api/buyaccs/sync", {{"taskIndex", 0}}).json();
  ASSERT_EQ(first["ok"], true) << first.dump();
  EXPECT_EQ(first["total"], 4);
  EXPECT_EQ(first["task"], (json{{"platform", "instagram"}, {"subcategory", "PVA"}}));
  EXPECT_EQ(first["inserted"], 1);
  EXPECT_EQ(first["skippedMinCount"], 1) << "a pack sold by ten cannot stock a pool unit by unit";
  EXPECT_EQ(first["nextIndex"], 1);
  json again = post("/api/buyaccs/sync", {{"taskIndex", 0}}).json();
  EXPECT_EQ(again["inserted"], 0);
  EXPECT_EQ(again["updated"], 1);

  json item = synced_item(1003);
  EXPECT_EQ(item["category"], "instagram");
  EXPECT_EQ(item["display_enabled"], false) << "new goods stay off until staff list them";
  EXPECT_DOUBLE_EQ(item["price"].get<double>(), 0.9);
  json facets = get("/api/buyaccs/products?page=1").json()["facets"];
  // Once every task has run, the product listing's facets name four categories.
  EXPECT_EQ(facets["categories"].size(), 4u) << facets.dump();
}

TEST_F(SupplierTest, APurchaseIsSettledIntoThePoolExactlyOnce) {
  // A one-minute delivery delay keeps the supplier's file unready, so the first settle has nothing
  // to take.
  control("buyaccs", {{"deliveryDelayMs", 60'000}});
  json item = synced_item(1003);
  json bought = post("/api/buyaccs/order", {{"productId", item["id"]}, {"quantity", 3}}).json();
  ASSERT_EQ(bought["ok"], true) << bought.dump();
  EXPECT_EQ(bought["settled"], false) << "the supplier's file is not ready yet";
  // 3 units × 0.9 = 2.7, and the sandbox balance of 500 (also seen when the environment key is in
  // use) drops to 497.3.
  EXPECT_DOUBLE_EQ(bought["totalPrice"].get<double>(), 2.7);
  EXPECT_DOUBLE_EQ(bought["balance"].get<double>(), 497.3);

  // An empty body settles every pending order; this one is still waiting, so it stays in
  // `remaining` with the sandbox's reason.
  json waiting = post("/api/buyaccs/settle", json::object()).json();
  EXPECT_EQ(waiting["settledCount"], 0);
  EXPECT_EQ(waiting["remaining"], 1);
  EXPECT_EQ(waiting["results"][0]["reason"], "download_url 未就绪,稍后再试");
  EXPECT_EQ(pool_size("buyaccs/1003"), 0);

  // The file is ready: make the order's time come.
  service_.db().write([](store::Connection& c) { c.exec("UPDATE sandbox_buyaccs_orders SET ready_at = 0"); });
  const std::int64_t order_id = bought["orderId"];
  json settled = post("/api/buyaccs/settle", {{"id", order_id}}).json();
  EXPECT_EQ(settled["settledCount"], 1) << settled.dump();
  EXPECT_EQ(settled["remaining"], 0);
  EXPECT_EQ(pool_size("buyaccs/1003"), 3);

  // Settling again, for one order or for all, changes nothing; nor does a
  // status put back by hand (a line is keyed by order and position).
  EXPECT_EQ(post("/api/buyaccs/settle", {{"id", order_id}}).json()["settledCount"], 0);
  EXPECT_EQ(post("/api/buyaccs/settle", json::object()).json()["settledCount"], 0);
  // Here the settle reports one order settled, yet the pool stays at three rows.
  service_.db().write([](store::Connection& c) { c.exec("UPDATE buyaccs_orders SET status = 'paid'"); });
  EXPECT_EQ(post("/api/buyaccs/settle", {{"id", order_id}}).json()["settledCount"], 1);
  EXPECT_EQ(pool_size("buyaccs/1003"), 3);

  // The `delivered` filter lists the order with its three lines, and the counts agree.
  json orders = get("/api/buyaccs/orders?status=delivered&page=1").json();
  ASSERT_EQ(orders["items"].size(), 1u);
  EXPECT_EQ(orders["items"][0]["delivered_lines"], 3);
  EXPECT_EQ(orders["counts"]["delivered"], 1);
  // The product's local stock follows the pool: three unsold credentials.
  EXPECT_EQ(synced_item(1003)["local_stock"], 3);
}

// With the sandbox stock at zero the order is refused before purchase, and the error names the
// stock.
TEST_F(SupplierTest, RefusalsAndFailuresGiveClearStates) {
  json item = synced_item(1003);
  control("buyaccs", {{"goodsId", 1003}, {"stock", 0}});
  json out = post("/api/buyaccs/order", {{"productId", item["id"]}, {"quantity", 1}}).json();
  EXPECT_EQ(out["ok"], false);
  EXPECT_NE(out["error"].get<std::string>().find("stock"), std::string::npos) << out.dump();

  // The refused order and this forced failure both end up as failed orders, which gives the count
  // of 2.
  control("buyaccs", {{"goodsId", 1003}, {"stock", 10}, {"failNextOrder", true}});
  json failed = post("/api/buyaccs/order", {{"productId", item["id"]}, {"quantity", 1}}).json();
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(get("/api/buyaccs/orders?status=failed").json()["counts"]["failed"], 2);

  // In garbage mode the key is still configured; only the reply cannot be parsed, and the error
  // says so.
  control("buyaccs", {{"mode", "garbage"}});
  json garbled = get("/api/buyaccs/balance").json();
  EXPECT_EQ(garbled["configured"], true);
  EXPECT_NE(garbled["error"].get<std::string>().find("无法识别"), std::string::npos) << garbled.dump();
  control("buyaccs", {{"mode", "normal"}});

  // A key of our own takes precedence and is never shown; a wrong one says so.
  const std::string key = "wrong-key-0123456789";
  json saved = service_.mutation("settings.setBuyaccsConfig", Value::object({{"apiKey", key}}));
  ASSERT_TRUE(saved.contains("data")) << saved.dump();
  json config = service_.query("settings.getBuyaccsConfig", Value::object({}));
  EXPECT_EQ(config["data"]["apiKeySource"], "db");
  EXPECT_EQ(config["data"]["apiKeyMasked"], "wro****6789");
  EXPECT_EQ(config.dump().find(key), std::string::npos);
  json refused = get("/api/buyaccs/balance").json();
  EXPECT_NE(refused["error"].get<std::string>().find("API Key 无效"), std::string::npos) << refused.dump();
  // Two fields in one call are refused as a whole.
  json two = service_.mutation("settings.setBuyaccsConfig",
                               Value::object({{"apiKey", "x"}, {"syncEnabled", false}}));
  EXPECT_TRUE(two.contains("error")) << "exactly one change per call";
  // After the stored key is cleared, the environment key is used again, and it is accepted: the
  // balance reads 500.
  service_.mutation("settings.setBuyaccsConfig", Value::object({{"clearApiKey", true}}));
  EXPECT_EQ(service_.query("settings.getBuyaccsConfig", Value::object({}))["data"]["apiKeySource"], "env");
  EXPECT_DOUBLE_EQ(get("/api/buyaccs/balance").json()["balance"].get<double>(), 500.0);

  // Below the threshold: marked, and one alarm per cool-down.
  service_.mutation("settings.setBuyaccsConfig", Value::object({{"lowBalanceThresholdUsd", 1000.0}}));
  EXPECT_EQ(get("/api/buyaccs/balance").json()["lowBalance"], true);
  // Reads the same database the service writes, so it sees the stored alarm time.
  store::SettingsStore settings(service_.db());
  auto alarmed = settings.get("buyaccs_low_balance_alarm_at");
  ASSERT_TRUE(alarmed);
  get("/api/buyaccs/balance");
  // A second check inside the cool-down leaves the stored time unchanged, which means no new alarm
  // was sent.
  EXPECT_EQ(settings.get("buyaccs_low_balance_alarm_at"), alarmed);
}

// The text splits into "a:1", "b:2", "", " a:1 ", "c:3\r". Trimming makes " a:1 " a duplicate and
// "c:3\r" plain "c:3". The empty line is the one blank; nothing after the final newline is
// counted.
TEST_F(SupplierTest, PastedCredentialsSkipDuplicates) {
  json item = synced_item(1003);
  json first = post("/api/admin/pool/import",
                    {{"target", "buyaccs"}, {"id", item["id"]}, {"text", "a:1\nb:2\n\n a:1 \nc:3\r\n"}})
                   .json();
  EXPECT_EQ(first, (json{{"ok", true}, {"added", 3}, {"duplicates", 1}, {"blank", 1}}));
  // "c:3" is already pooled from the first import, so duplicates are checked against the pool as
  // well as within one paste.
  json second =
      post("/api/admin/pool/import", {{"target", "buyaccs"}, {"id", item["id"]}, {"text", "c:3\nd:4"}})
          .json();
  EXPECT_EQ(second["added"], 1);
  EXPECT_EQ(second["duplicates"], 1);
  EXPECT_EQ(pool_size("buyaccs/1003"), 4);
  // An unknown variant id is answered with 404.
  EXPECT_EQ(post("/api/admin/pool/import", {{"target", "variant"}, {"id", 999999}, {"text", "x"}}).status,
            404);
}

TEST_F(SupplierTest, NovproxyLoginSubUsersAndAlarmCooldown) {
  // The sandbox control GET tells the test the account's real username and password.
  const json account = client_.get(service_.url("/sandbox/novproxy/control")).json();
  // A wrong password leaves no session configured.
  json wrong = post("/api/novproxy/login", {{"username", account["username"]}, {"password", "nope"}}).json();
  EXPECT_EQ(wrong["ok"], false);
  EXPECT_EQ(get("/api/novproxy/session").json()["configured"], false);

  // The sandbox misreads the captcha twice; the third attempt succeeds, and `attempts` reports 3.
  control("novproxy", {{"captchaMisses", 2}});
  json login =
      post("/api/novproxy/login", {{"username", account["username"]}, {"password", account["password"]}})
          .json();
  ASSERT_EQ(login["ok"], true) << login.dump();
  EXPECT_EQ(login["attempts"], 3) << "a misread captcha is tried again";
  json session = get("/api/novproxy/session").json();
  EXPECT_EQ(session["configured"], true);
  EXPECT_EQ(session["account"]["hasToken"], true);
  // The password must not come back in the session reply.
  EXPECT_EQ(session.dump().find(account["password"].get<std::string>()), std::string::npos);

  // Counts every alarm row ever written, so each new alarm raises it by one.
  auto alarms = [&] {
    return service_.db().read([](store::Connection& c) {
      auto row = c.prepare("SELECT COUNT(*) FROM novproxy_alarms");
      row.step();
      return row.integer(0);
    });
  };
  // Three sub-users, one below the default threshold: the first check sends one alarm.
  json users = get("/api/novproxy/sub-users").json();
  ASSERT_EQ(users["ok"], true) << users.dump();
  EXPECT_EQ(users["subUsers"].size(), 3u);
  EXPECT_EQ(users["lowCount"], 1) << "0.05 GB is under the default 100 MB";
  EXPECT_EQ(alarms(), 1);
  get("/api/novproxy/sub-users");
  EXPECT_EQ(alarms(), 1) << "within the cool-down no second alarm";
  // Moves the last alarm back seven hours (7 × 3600 × 1000 ms), which the test expects to be past
  // the cool-down.
  service_.db().write(
      [](store::Connection& c) { c.exec("UPDATE novproxy_alarms SET sent_at = sent_at - 7 * 3600 * 1000"); });
  get("/api/novproxy/sub-users");
  EXPECT_EQ(alarms(), 2) << "after the cool-down the alarm goes out again";

  // The threshold 0 turns the alarm off; an expired token logs in again once.
  ASSERT_EQ(patch("/api/novproxy/session", {{"thresholdMb", 0}}).status, 200);
  control("novproxy", {{"expireTokens", true}});
  json relogged = get("/api/novproxy/sub-users").json();
  EXPECT_EQ(relogged["reloggedIn"], true) << relogged.dump();
  EXPECT_EQ(relogged["lowCount"], 0);
  // 1000001 MB is above the accepted range and gets a 400.
  EXPECT_EQ(patch("/api/novproxy/session", {{"thresholdMb", 1000001}}).status, 400);

  // A garbled reply fails the call and leaves a `lastError` on the stored account.
  control("novproxy", {{"mode", "garbage"}});
  json garbled = get("/api/novproxy/sub-users").json();
  EXPECT_EQ(garbled["ok"], false);
  EXPECT_NE(garbled["error"].get<std::string>().find("无法识别"), std::string::npos);
  EXPECT_NE(get("/api/novproxy/session").json()["account"]["lastError"], nullptr);
}

}  // namespace
}  // namespace morvik
