// Base products and their supplier bindings as the console manages them,
// over the real service and a real SQLite file: staff-only procedures, the
// checks a product must pass, prices derived from supplier cost, and what
// the storefront shows right after.
#include "catalogue/product_admin.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "harness/http_client.hpp"
#include "harness/service_under_test.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using structured::Value;

// From these cases, cost is in cents. sell is cost × markup and origin is cost × origin. When sell
// falls below 100 cents, a dollar is added to both. For example, cost 40 gives sell 80, so sell
// becomes 180 and origin becomes 120 + 100 = 220. Cost 50 gives exactly 100, so origin stays 150.
// Cost 0 gives 100 for both.
TEST(DerivePrice, CostTimesRatioPlusADollarBelowOne) {
  struct Case {
    std::int64_t cost;
    double markup, origin;
    std::int64_t sell, struck;
  };
  for (const Case& c : {
           Case{40, 2, 3, 180, 220},  // 0.80 is below a dollar: both gain one
           Case{50, 2, 3, 100, 150},  // exactly one dollar gains nothing
           Case{180, 2, 3, 360, 540},
           Case{0, 2, 3, 100, 100},
           Case{33, 3, 3, 199, 199},  // 0.99
           Case{1600, 1.25, 1.5, 2000, 2400},
       }) {
    auto price = catalogue::derive_price(c.cost, c.markup, c.origin);
    EXPECT_EQ(price.sell_cents, c.sell) << c.cost << " × " << c.markup;
    EXPECT_EQ(price.origin_cents, c.struck) << c.cost << " × " << c.origin;
  }
}

// Each test gets its own service and SQLite file, and SetUp signs in a staff member because the
// product procedures are staff only.
class ProductAdminTest : public ::testing::Test {
 protected:
  void SetUp() override { service_.sign_in_staff("products@example.com"); }

  // Same contract as the pet tests: a reply without "data" is a non-fatal failure, and null is
  // returned.
  json ok(const json& reply) {
    EXPECT_TRUE(reply.contains("data")) << reply.dump();
    return reply.value("data", json());
  }
  json call(const std::string& path, const Value& input) { return ok(service_.mutation(path, input)); }
  // Returns "" when the call was not refused. An error without a message gives "?", which is still
  // non-empty. So EXPECT_NE(refusal(...), "") asserts any refusal, and find(...) checks the
  // wording.
  std::string refusal(const std::string& path, const Value& input) {
    auto reply = service_.mutation(path, input);
    if (!reply.contains("error") || !reply["error"].is_object()) return "";
    return reply["error"].value("message", "?");
  }
  // A product that passes every check. kami and keywords are strings holding JSON; the keywords
  // test expects an invalid one to be refused. The image path points at the support image store.
  static Value product(const std::string& title) {
    return Value::object({{"title", title},
                          {"price", Value(19.9)},
                          {"origin_price", Value(29.9)},
                          {"image", "/api/support/images/0123456789abcdef0123456789abcdef.png"},
                          {"pay_type", "自动发货"},
                          {"content", "**好号**"},
                          {"content_en", "Good accounts"},
                          {"num", Value(5)},
                          {"kami", "[]"},
                          {"keywords", "[\"老号\"]"}});
  }
  json base_products() { return ok(service_.query("products.listForAdmin", Value()))["items"]; }
  // The storefront's card of a product.
  json card(const std::string& id) {
    // Returns an empty json when no card has the id. Products appear on the storefront under "d-"
    // plus their numeric id.
    json catalogue = ok(service_.query("unifiedProducts.baseProducts", Value()));
    for (const auto& item : catalogue["items"])
      if (item["id"] == id) return item;
    return {};
  }
  // Returns 0 when no supplier has the code, which the tests guard against with ASSERT_GT.
  std::int64_t supplier_id(const std::string& code) {
    for (const auto& s : ok(service_.query("suppliers.list", Value())))
      if (s["code"] == code) return s["id"];
    return 0;
  }

  test::ServiceUnderTest service_;
};

TEST_F(ProductAdminTest, CreatedProductIsListedAndSoldOnTheStorefront) {
  // The new product should appear in the admin list with its fields as sent, and on the storefront
  // at once.
  auto id = call("products.create", product("Telegram 测试老号"))["id"].get<std::int64_t>();
  auto listed = base_products();
  auto it = std::find_if(listed.begin(), listed.end(), [&](const json& p) { return p["id"] == id; });
  ASSERT_NE(it, listed.end());
  EXPECT_EQ((*it)["num"], 5);
  EXPECT_EQ((*it)["keywords"], "[\"老号\"]");
  EXPECT_DOUBLE_EQ((*it)["price"].get<double>(), 19.9);
  EXPECT_EQ(card("d-" + std::to_string(id))["title"], "Telegram 测试老号");

  // Editing keeps the id and may keep the title.
  auto edited = product("Telegram 测试老号");
  // An id in the input makes products.create update that product. The reply keeps the id, and the
  // list does not grow.
  edited.set("id", Value(id));
  edited.set("price", Value(9.9));
  EXPECT_EQ(call("products.create", edited)["id"], id);
  EXPECT_EQ(base_products().size(), listed.size());
}

TEST_F(ProductAdminTest, BadProductsAreRefusedAndNothingIsCreated) {
  // This product makes the first case below a duplicate title.
  call("products.create", product("Discord 老号"));
  auto before = base_products().size();
  struct Case {
    const char* field;
    Value value;
    const char* message;
  };
  for (const Case& c : {
           Case{"title", "Discord 老号", "已有同名商品「Discord 老号」"},
           Case{"title", "   ", "标题不能为空"},
           Case{"price", Value(0), "价格必须大于零"},
           Case{"price", Value(-3), "价格必须大于零"},
           Case{"origin_price", Value(0), "原价必须大于零"},
           Case{"image", " ", "图片不能为空"},
           Case{"content", "", "商品描述不能为空"},
           Case{"keywords", "[老号", "SEO关键字 必须是 JSON"},
       }) {
    // Each case changes one field of a valid product, so the message found can only come from that
    // field's check.
    auto input = product("新商品");
    input.set(c.field, c.value);
    EXPECT_NE(refusal("products.create", input).find(c.message), std::string::npos) << c.field;
  }
  auto missing = product("新商品");
  // An id that matches no product is refused rather than treated as a new product.
  missing.set("id", Value(999999));
  EXPECT_NE(refusal("products.create", missing), "");
  // None of the refused inputs, including the unknown id, added a product.
  EXPECT_EQ(base_products().size(), before);

  // Once staff is signed out, even a valid product is refused.
  service_.sign_out_staff();
  EXPECT_NE(refusal("products.create", product("无权限")), "");
}

TEST_F(ProductAdminTest, BoundProductSellsAtCostTimesRatioAndFollowsRatioChanges) {
  auto id = call("products.create", product("Instagram 手机号"))["id"].get<std::int64_t>();
  std::string card_id = "d-" + std::to_string(id);
  auto accs = supplier_id("accsmarket");
  ASSERT_GT(accs, 0);

  // Binding to what does not exist changes nothing.
  EXPECT_NE(refusal("unifiedProducts.addProductBinding", Value::object({{"productId", Value(id)},
                                                                        {"supplierId", Value(accs)},
                                                                        {"category", "instagram"},
                                                                        {"subcategory", "No such"}})),
            "");
  EXPECT_NE(
      refusal("unifiedProducts.addProductBinding",
              Value::object({{"productId", Value(id)}, {"supplierId", Value(accs)}, {"category", "gone"}})),
      "");
  EXPECT_NE(
      refusal("unifiedProducts.addProductBinding", Value::object({{"productId", Value(id)},
                                                                  {"supplierId", Value(accs)},
                                                                  {"category", "instagram"},
                                                                  {"subcategory", "PVA"},
                                                                  {"logicalVariantId", "no-such-variant"}})),
      "");
  EXPECT_TRUE(
      ok(service_.query("unifiedProducts.listProductBindings", Value::object({{"productId", Value(id)}})))
          .empty());

  // The demo's Instagram PVA item costs $0.35: ×2 is $0.70, below a dollar.
  call("unifiedProducts.addProductBinding", Value::object({{"productId", Value(id)},
                                                           {"supplierId", Value(accs)},
                                                           {"category", "instagram"},
                                                           {"subcategory", "PVA"}}));
  // Default ratios are 2 and 3. The $0.35 cost gives 0.70, which is below a dollar, so a dollar is
  // added and the price is 1.70.
  EXPECT_DOUBLE_EQ(card(card_id)["minPrice"].get<double>(), 1.70);
  auto bindings =
      ok(service_.query("unifiedProducts.listProductBindings", Value::object({{"productId", Value(id)}})));
  ASSERT_EQ(bindings.size(), 1u);
  // The first binding of a product is marked primary.
  EXPECT_EQ(bindings[0]["isPrimary"], true);
  EXPECT_EQ(bindings[0]["subcategory"], "PVA");

  // With markup 4 the price is 0.35 × 4 = 1.40, which is at least a dollar, so nothing is added.
  // The origin price is 0.35 × 5 = 1.75.
  call("unifiedProducts.setSupplier", Value::object({{"id", card_id},
                                                     {"supplierId", Value(accs)},
                                                     {"introOverride", "kami"},
                                                     {"markupRatio", Value(4)},
                                                     {"originRatio", Value(5)}}));
  // $1.40 is a dollar or more: nothing added.
  EXPECT_DOUBLE_EQ(card(card_id)["minPrice"].get<double>(), 1.40);
  auto detail = ok(service_.query("unifiedProducts.baseProductDetail", Value(card_id)));
  ASSERT_EQ(detail["kind"], "social");
  EXPECT_DOUBLE_EQ(detail["subcategories"][0]["originPrice"].get<double>(), 1.75);

  // A markup of 0 and an origin ratio of 0.5 are refused. The price stays at 1.40, so a refused
  // change keeps the earlier ratios.
  EXPECT_NE(refusal("unifiedProducts.setSupplier",
                    Value::object({{"id", card_id}, {"supplierId", Value(accs)}, {"markupRatio", Value(0)}})),
            "");
  EXPECT_NE(
      refusal("unifiedProducts.setSupplier",
              Value::object({{"id", card_id}, {"supplierId", Value(accs)}, {"originRatio", Value(0.5)}})),
      "");
  EXPECT_DOUBLE_EQ(card(card_id)["minPrice"].get<double>(), 1.40);

  // Without bindings it sells at its own price again.
  call("unifiedProducts.removeProductBinding", Value::object({{"id", bindings[0]["id"]}}));
  // With its only binding removed, the detail falls back to kind "legacy", which shows the
  // product's own price again.
  EXPECT_EQ(ok(service_.query("unifiedProducts.baseProductDetail", Value(card_id)))["kind"], "legacy");
}

TEST_F(ProductAdminTest, UnifiedListFiltersPagesAndKeepsTheManualOrder) {
  auto first = call("products.create", product("排序 A"))["id"].get<std::int64_t>();
  auto second = call("products.create", product("排序 B"))["id"].get<std::int64_t>();
  auto page = [&](Value input) { return ok(service_.query("unifiedProducts.listForAdmin", input)); };

  // With limit 5 and more than 5 items, the reply has a nextCursor, and the page it leads to
  // starts with a different item.
  auto all = page(Value::object({{"source", "all"}, {"limit", Value(5)}}));
  EXPECT_EQ(all["items"].size(), 5u);
  ASSERT_TRUE(all.contains("nextCursor"));
  auto next = page(Value::object({{"source", "all"}, {"limit", Value(5)}, {"cursor", all["nextCursor"]}}));
  EXPECT_NE(next["items"][0]["id"], all["items"][0]["id"]);

  auto accs = page(Value::object({{"source", "accs"}, {"limit", Value(200)}}));
  for (const auto& item : accs["items"]) EXPECT_EQ(item["source"], "accs");
  // The count assigned by setSupplierByCategory equals the number of unassigned games items
  // counted just before, and afterwards none are left unassigned.
  auto unassigned = page(Value::object({{"source", "accs"}, {"supplierId", "none"}, {"category", "games"}}));
  auto count =
      call("unifiedProducts.setSupplierByCategory",
           Value::object({{"category", "games"}, {"supplierId", Value(supplier_id("buyaccs"))}}))["count"];
  EXPECT_EQ(count, unassigned["total"]);
  EXPECT_EQ(page(Value::object({{"source", "accs"}, {"supplierId", "none"}, {"category", "games"}}))["total"],
            0);

  // The search is trimmed and case-insensitive, so "  排序 b " matches only "排序 B".
  EXPECT_EQ(page(Value::object({{"search", "  排序 b "}}))["total"], 1);

  // The manual order puts second before first, and the domestic list follows it.
  call("unifiedProducts.reorderProducts",
       Value::object({{"ids", Value::array({Value(second), Value(first)})}}));
  auto domestic = page(Value::object({{"source", "domestic"}, {"limit", Value(2)}}))["items"];
  EXPECT_EQ(domestic[0]["id"], "d-" + std::to_string(second));
  EXPECT_EQ(domestic[1]["id"], "d-" + std::to_string(first));
  // An order that names an unknown id is refused as a whole. The next check shows the earlier
  // order is still in place.
  EXPECT_NE(refusal("unifiedProducts.reorderProducts",
                    Value::object({{"ids", Value::array({Value(first), Value(999999)})}})),
            "");
  EXPECT_EQ(page(Value::object({{"source", "domestic"}, {"limit", Value(1)}}))["items"][0]["id"],
            "d-" + std::to_string(second));
}

TEST_F(ProductAdminTest, KeywordsComeFromTheModelAsAList) {
  test::HttpClient http;
  // Posts with the staff authorization header. The final call sends no authorization and expects
  // 401.
  auto post = [&](const std::string& body) {
    return http.fetch(service_.url("/api/admin/keywords"),
                      {"POST", body, {service_.authorization(), "Content-Type: application/json"}});
  };
  // The sandbox model splits the title into its words as a JSON list. A blank title is refused
  // with 400.
  auto reply = post(R"({"title": "Gmail 老号 美国"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["keywords"], json::array({"Gmail", "老号", "美国"}));
  EXPECT_EQ(post(R"({"title": "  "})").status, 400);
  EXPECT_EQ(http.post(service_.url("/api/admin/keywords"), R"({"title": "x"})", "application/json").status,
            401);
}

// The events of a streamed answer, in order: {name, data}.
std::vector<std::pair<std::string, json>> events_of(const std::string& body) {
  // Reads a server-sent event stream. Blocks are split at each blank line ("\n\n"), and within a
  // block "event: " sets the name, which defaults to "message". Several "data: " lines are joined
  // without a separator, and a block with no data is skipped. json::parse is called without
  // exceptions, so bad data is kept as a discarded value. For example, "event: result\ndata:
  // {\"a\":1}\n\n" gives {"result", {"a":1}}.
  std::vector<std::pair<std::string, json>> out;
  std::size_t at = 0;
  while (at < body.size()) {
    auto end = body.find("\n\n", at);
    if (end == std::string::npos) end = body.size();
    std::string block = body.substr(at, end - at), name = "message", data;
    for (std::size_t line = 0; line < block.size();) {
      auto stop = block.find('\n', line);
      if (stop == std::string::npos) stop = block.size();
      std::string text = block.substr(line, stop - line);
      if (text.rfind("event: ", 0) == 0) name = text.substr(7);
      if (text.rfind("data: ", 0) == 0) data += text.substr(6);
      line = stop + 1;
    }
    if (!data.empty()) out.emplace_back(name, json::parse(data, nullptr, false));
    // Moves past the two newlines. After the last block, end is body.size(), so at ends beyond the
    // size and the loop stops.
    at = end + 2;
  }
  return out;
}

// Adds raw HTTP posts with staff authorization, and direct counts read from the service's
// database, to the product fixture.
class ProductAiTest : public ProductAdminTest {
 protected:
  test::Reply post(const std::string& path, const json& body) {
    return http_.fetch(service_.url(path),
                       {"POST", body.dump(), {service_.authorization(), "Content-Type: application/json"}});
  }
  // Counts rows in ai_usage with the given source, one per model call.
  std::int64_t usage_records(const std::string& source) {
    return service_.db().read([&](store::Connection& c) {
      auto stmt = c.prepare("SELECT COUNT(*) FROM ai_usage WHERE source = ?1");
      stmt.bind(1, source);
      stmt.step();
      return stmt.integer(0);
    });
  }
  std::int64_t product_count() {
    return service_.db().read([](store::Connection& c) {
      auto stmt = c.prepare("SELECT COUNT(*) FROM products");
      stmt.step();
      return stmt.integer(0);
    });
  }
  test::HttpClient http_;
};

TEST_F(ProductAiTest, MatchFindsTheSourcesAndCreationBindsInOneStep) {
  // The match is streamed: the first event is call_start and the last is result, which carries the
  // ranked candidates.
  auto reply = post("/api/admin/products/ai-match", {{"intent", "上架 Instagram PVA 手机验证号"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto events = events_of(reply.body);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().first, "call_start");
  ASSERT_EQ(events.back().first, "result");
  auto candidates = events.back().second["candidates"];
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0]["category"], "instagram");
  EXPECT_EQ(candidates[0]["subcategory"], "PVA");
  EXPECT_EQ(candidates[0]["confidence"], "high");
  // The match made exactly one model call, recorded under product_create.
  EXPECT_EQ(usage_records("product_create"), 1);

  // One draft is asked for, and its finished form arrives in a draft_done event.
  auto drafts = post(
      "/api/admin/products/ai-generate",
      {{"intent", "x"}, {"drafts", {{{"category", "instagram"}, {"subcategory", "PVA"}, {"label", "PVA"}}}}});
  auto generated = events_of(drafts.body);
  auto done =
      std::find_if(generated.begin(), generated.end(), [](const auto& e) { return e.first == "draft_done"; });
  ASSERT_NE(done, generated.end()) << drafts.body;
  json draft = done->second["draft"];

  auto supplier = candidates[0]["suppliers"][0]["id"].get<std::int64_t>();
  auto input =
      json{{"titleZh", draft["titleZh"]},
           {"titleEn", draft["titleEn"]},
           {"image", "/api/support/images/0123456789abcdef0123456789abcdef.png"},
           {"segments", draft["segments"]},
           {"keywords", draft["keywords"]},
           {"markupRatio", 2},
           {"originRatio", 3},
           {"binding", {{"supplierId", supplier}, {"category", "instagram"}, {"subcategory", "PVA"}}}};
  // The product is created and bound in one call. With ratios 2 and 3 its price is 1.70, as with
  // the manual binding.
  auto id = call("unifiedProducts.aiCreateProduct", Value(input))["id"].get<std::int64_t>();
  EXPECT_DOUBLE_EQ(card("d-" + std::to_string(id))["minPrice"].get<double>(), 1.70);

  // A binding to nothing, or a second product of the same title, creates nothing at all.
  auto before = product_count();
  input["titleZh"] = "另一个标题";
  input["binding"]["subcategory"] = "Gone";
  EXPECT_NE(refusal("unifiedProducts.aiCreateProduct", Value(input)), "");
  input["titleZh"] = draft["titleZh"];
  input["binding"]["subcategory"] = "PVA";
  EXPECT_NE(refusal("unifiedProducts.aiCreateProduct", Value(input)), "");
  input["titleZh"] = "没有图";
  input["image"] = "";
  EXPECT_NE(refusal("unifiedProducts.aiCreateProduct", Value(input)), "");
  EXPECT_EQ(product_count(), before);
}

TEST_F(ProductAiTest, PicturesAreDrawnThroughTheGatewayAndStoredAsImages) {
  auto before = usage_records("product_create");
  // Two images give two distinct stored URLs and two usage rows.
  auto reply = post("/api/admin/products/ai-image", {{"prompt", "Instagram 老号主图"}, {"count", 2}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto urls = reply.json()["images"];
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_NE(urls[0], urls[1]);
  EXPECT_EQ(usage_records("product_create"), before + 2);
  auto served = http_.get(service_.url(urls[0].get<std::string>()));
  ASSERT_EQ(served.status, 200);
  // The served file begins with the PNG signature, so the bytes were stored as an image.
  EXPECT_EQ(served.body.substr(0, 8), "\x89PNG\r\n\x1a\n");

  // A model that fails: an error, and no picture pretended.
  service_.db().write(
      [](store::Connection& c) { c.exec("INSERT INTO sandbox_ai_control (model, fail) VALUES ('', 10)"); });
  auto failed = post("/api/admin/products/ai-image", {{"prompt", "x"}, {"count", 1}});
  EXPECT_EQ(failed.status, 503);
  EXPECT_NE(failed.json()["error"].get<std::string>(), "");
}

TEST_F(ProductAiTest, AnAbandonedDraftStreamStopsItsWork) {
  // Each model call takes a while, so the stream is still drafting when the client leaves.
  service_.db().write([](store::Connection& c) {
    c.exec("INSERT INTO sandbox_ai_control (model, delay_ms) VALUES ('', 400)");
  });
  json drafts = json::array();
  for (int i = 0; i < 6; ++i)
    drafts.push_back({{"category", "instagram"}, {"subcategory", "PVA"}, {"label", "PVA"}});
  std::string body = json{{"intent", "x"}, {"drafts", drafts}}.dump();
  // The port is read from the service's base URL, after its last colon.
  auto port = static_cast<std::uint16_t>(std::stoi(service_.base().substr(service_.base().rfind(':') + 1)));

  // A raw socket lets the test close the connection while the stream is still being written.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The request is written by hand. authorization() is used as a whole header line, and
  // Content-Length is needed for the server to read the body.
  std::string request =
      "POST /api/admin/products/ai-generate HTTP/1.1\r\nHost: 127.0.0.1\r\n" + service_.authorization() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      body;
  ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string seen;
  char buffer[4096];
  // Reads until the first draft_start event arrives. A closed or failed read ends the test.
  while (seen.find("draft_start") == std::string::npos) {
    auto n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);

  // Six drafts would take six calls; the stream stops at the first event it cannot send.
  std::this_thread::sleep_for(std::chrono::milliseconds(6 * 400 + 1500));
  auto calls = usage_records("product_create");
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(usage_records("product_create"), calls);
}

TEST_F(ProductAiTest, CondensedNamesAreDraftsUntilPromotedAllFourAtOnce) {
  // Scope "missing" with a zero cursor. The stream opens with a plan event carrying the system
  // prompt and ends with done and the count remaining.
  auto reply =
      post("/api/accsmarket/condense-labels", {{"cursor", {{"g", 0}, {"o", 0}}}, {"scope", "missing"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto events = events_of(reply.body);
  ASSERT_GE(events.size(), 5u) << reply.body;
  EXPECT_EQ(events[0].first, "plan");
  EXPECT_FALSE(events[0].second["promptSystem"].get<std::string>().empty());
  auto slice =
      std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == "slice_done"; });
  ASSERT_NE(slice, events.end());
  auto items = slice->second["items"];
  ASSERT_FALSE(items.empty());
  EXPECT_TRUE(items[0]["suggestZh"].is_string());
  EXPECT_EQ(events.back().first, "done");
  EXPECT_TRUE(events.back().second.contains("remaining"));

  // The Instagram PVA item, to see its name on a bound product afterwards.
  auto accs = supplier_id("accsmarket");
  auto product_id = call("products.create", product("Instagram 名称测试"))["id"].get<std::int64_t>();
  call("unifiedProducts.addProductBinding", Value::object({{"productId", Value(product_id)},
                                                           {"supplierId", Value(accs)},
                                                           {"category", "instagram"},
                                                           {"subcategory", "PVA"}}));
  auto apply = [&](const json& body) { return post("/api/accsmarket/condense-labels/apply", body); };
  json names = {{"externalId", "a-1"}, {"zh", "手机号"}, {"en", "Phone"}, {"ja", "電話"}, {"ko", "전화"}};
  // A draft is stored and listed, but it does not change the variant label until it is promoted.
  ASSERT_EQ(apply({{"action", "draft"}, {"items", {names}}}).status, 200);
  auto drafts = post("/api/accsmarket/condense-labels/drafts", json::object()).json()["items"];
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0]["suggestZh"], "手机号");

  // One row lacking a language refuses the whole promotion.
  json incomplete = {{"externalId", "a-2"}, {"zh", "老号"}, {"en", "Aged"}, {"ja", ""}, {"ko", "오래된"}};
  // One item without a Japanese name refuses the whole promotion with 400, and an unknown
  // externalId gives 404. Neither call changes the bound variant's label.
  EXPECT_EQ(apply({{"action", "promote"}, {"items", {names, incomplete}}}).status, 400);
  json unknown = {{"externalId", "a-99999"}, {"zh", "x"}, {"en", "x"}, {"ja", "x"}, {"ko", "x"}};
  EXPECT_EQ(apply({{"action", "promote"}, {"items", {names, unknown}}}).status, 404);
  auto detail = [&] {
    return ok(service_.query("unifiedProducts.baseProductDetail", Value("d-" + std::to_string(product_id))));
  };
  EXPECT_NE(detail()["subcategories"][0]["variants"][0]["labelZh"], "手机号");

  // Promoting the complete item sets all four labels on the variant and removes the draft.
  auto promoted = apply({{"action", "promote"}, {"items", {names}}});
  ASSERT_EQ(promoted.status, 200) << promoted.body;
  EXPECT_EQ(promoted.json()["applied"], 1);
  auto variant = detail()["subcategories"][0]["variants"][0];
  EXPECT_EQ(variant["labelZh"], "手机号");
  EXPECT_EQ(variant["labelKo"], "전화");
  EXPECT_TRUE(post("/api/accsmarket/condense-labels/drafts", json::object()).json()["items"].empty());
}

TEST_F(ProductAiTest, TitlesAreFilledInRoundByRound) {
  // English titles are cleared for items 1 to 3 so that the translation has work to do. The
  // sandbox prefixes each translation with "[EN] ".
  service_.db().write(
      [](store::Connection& c) { c.exec("UPDATE supplier_items SET title_en = NULL WHERE id <= 3"); });
  auto reply = post("/api/accsmarket/translate-titles?target=en", json::object());
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_GE(reply.json()["translated"].get<int>(), 3);
  auto item = ok(service_.query("unifiedProducts.byId", Value::object({{"id", "a-1"}})))["item"];
  EXPECT_EQ(item["titleEn"].get<std::string>().rfind("[EN] ", 0), 0u);
  // fr is not an accepted target, so the request gets 400.
  EXPECT_EQ(post("/api/accsmarket/translate-titles?target=fr", json::object()).status, 400);
}

TEST_F(ProductAiTest, CredentialFormatIsPlannedPerSubcategoryAndExtracted) {
  auto input = product("Instagram 卡密测试");
  // Segment s2 holds the credential format. Planning needs a binding, so before one exists the
  // plan gets 412.
  input.set("content_segments",
            R"([{"id":"s1","zh":"介绍","en":""},{"id":"s2","zh":"卡密格式:账号----密码","en":""}])");
  auto id = call("products.create", input)["id"].get<std::int64_t>();
  EXPECT_EQ(post("/api/admin/subcategory-kami", {{"mode", "plan"}, {"productId", id}}).status, 412);
  call("unifiedProducts.addProductBinding", Value::object({{"productId", Value(id)},
                                                           {"supplierId", Value(supplier_id("accsmarket"))},
                                                           {"category", "instagram"},
                                                           {"subcategory", "PVA"}}));
  auto plan = post("/api/admin/subcategory-kami", {{"mode", "plan"}, {"productId", id}});
  ASSERT_EQ(plan.status, 200) << plan.body;
  // The plan names s2 as the format segment. Extracting for PVA returns zh text that contains the
  // format, and an unknown code gets 404.
  EXPECT_EQ(plan.json()["formatSegId"], "s2");
  ASSERT_FALSE(plan.json()["subcategories"].empty());
  auto extracted =
      post("/api/admin/subcategory-kami", {{"mode", "extract"}, {"productId", id}, {"code", "PVA"}});
  ASSERT_EQ(extracted.status, 200) << extracted.body;
  EXPECT_EQ(extracted.json()["skip"], false);
  EXPECT_NE(extracted.json()["zh"].get<std::string>().find("账号----密码"), std::string::npos);
  EXPECT_EQ(
      post("/api/admin/subcategory-kami", {{"mode", "extract"}, {"productId", id}, {"code", "Nope"}}).status,
      404);
}

}  // namespace
}  // namespace morvik
