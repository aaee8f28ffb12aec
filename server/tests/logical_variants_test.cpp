// Logical variants as the console edits them, over the real service, a real
// SQLite file and the sandbox model: pricing modes, AI merging, the queue
// of merges awaiting review, moves that lose nothing, and what the
// storefront then sells.
#include "catalogue/logical_variants.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "harness/http_client.hpp"
#include "harness/service_under_test.hpp"

namespace morvik {
namespace {

using catalogue::PricingMode;
using nlohmann::json;
using structured::Value;

// Table-driven check of price_cost over integer costs. A median of an even count averages the two
// middle values and rounds half up: {150,180,205,300} gives (180+205)/2 = 192.5, which becomes
// 193, and {30,35} gives 32.5, which becomes 33. Manual mode with no manual value falls back to
// the highest cost. With no members, max gives no basis, but manual 0 still yields 0.
TEST(PricingModes, DeriveTheCostBasisFromTheMembersCosts) {
  struct Case {
    PricingMode mode;
    std::vector<std::int64_t> costs;
    // An expected value of nullopt means the mode has no cost basis to give for those costs.
    std::optional<std::int64_t> manual, expected;
  };
  // Some cases list the costs out of order, so min, max and median must not depend on the order of
  // the input.
  const std::vector<Case> cases = {
      {PricingMode::max, {150, 180, 205}, std::nullopt, 205},
      {PricingMode::min, {180, 150, 205}, std::nullopt, 150},
      {PricingMode::median, {205, 150, 180}, std::nullopt, 180},
      {PricingMode::median, {150, 180, 205, 300}, std::nullopt, 193},  // 192.5 rounds up
      {PricingMode::median, {30, 35}, std::nullopt, 33},
      {PricingMode::manual, {150, 205}, 99, 99},
      {PricingMode::manual, {150, 205}, std::nullopt, 205},  // no manual cost: the highest
      {PricingMode::max, {}, std::nullopt, std::nullopt},
      {PricingMode::manual, {}, 0, 0},
  };
  // The message names the mode and the number of costs, so a failing row can be found in the
  // table.
  for (const auto& c : cases)
    EXPECT_EQ(catalogue::price_cost(c.mode, c.costs, c.manual), c.expected)
        << catalogue::pricing_mode_name(c.mode) << " of " << c.costs.size();
}

// gtest builds a new fixture for each test, so every test gets its own service and client. The
// tests assume the seeded catalogue: for example, twitter/Aged starts with three single items from
// two suppliers.
class LogicalVariantsTest : public ::testing::Test {
 protected:
  // Staff are signed in before each test body, because the console calls refuse anyone else (the
  // last staff test signs out and expects an error).
  void SetUp() override { service_.sign_in_staff("variants@example.com"); }

  // Records a failure but still returns null json when the reply has no "data", so the test goes
  // on and later expectations report the mismatch.
  json ok(const json& reply) {
    EXPECT_TRUE(reply.contains("data")) << reply.dump();
    return reply.value("data", json());
  }
  json call(const std::string& path, const Value& input) { return ok(service_.mutation(path, input)); }
  // Empty means the call was not refused. A refusal without a message comes back as "?", so
  // callers checking for a non-empty result treat both cases as refused.
  std::string refusal(const std::string& path, const Value& input) {
    auto reply = service_.mutation(path, input);
    if (!reply.contains("error") || !reply["error"].is_object()) return "";
    return reply["error"].value("message", "?");
  }
  // A page size of 300 on page 1 is meant to hold the whole subcategory, so variant_of and the
  // totals see every variant; the filter defaults to "all".
  json list(const std::string& category, const std::string& sub, const std::string& filter = "all") {
    return ok(service_.query("categories.listLogicalVariants", Value::object({{"category", category},
                                                                              {"subcategory", sub},
                                                                              {"page", Value(1)},
                                                                              {"pageSize", Value(300)},
                                                                              {"filter", filter}})));
  }
  // The variant holding the item.
  json variant_of(const std::string& category, const std::string& sub, std::int64_t external_id) {
    // A linear scan over every member of every listed variant; the first variant holding the item
    // wins.
    const auto page = list(category, sub);
    for (const auto& v : page["items"])
      for (const auto& m : v["members"])
        if (m["externalId"] == external_id) return v;
    // Null json when no listed variant holds the item; the disabled-variant test asserts against
    // this before using the result.
    return {};
  }
  // A set, so member order is ignored; a variant without "members" gives an empty set.
  std::set<std::int64_t> member_ids(const json& variant) {
    std::set<std::int64_t> ids;
    for (const auto& m : variant.value("members", json::array()))
      ids.insert(m["externalId"].get<std::int64_t>());
    return ids;
  }
  // A raw HTTP post; with staff false no authorization header is sent, which the 401 check and the
  // public order call rely on.
  test::Reply post(const std::string& path, const json& body, bool staff = true) {
    std::vector<std::string> headers;
    if (staff) headers.push_back(service_.authorization());
    return client_.post_json(service_.url(path), body, headers);
  }
  // Expects HTTP 200, then parses with exceptions off, so a malformed body yields a discarded
  // value instead of throwing.
  json posted(const std::string& path, const json& body) {
    auto reply = post(path, body);
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
    return json::parse(reply.body, nullptr, false);
  }
  // Walks the admin category tree to turn a code pair into an id; returns 0 when either code is
  // unknown.
  std::int64_t subcategory_id(const std::string& category, const std::string& code) {
    for (const auto& c : ok(service_.query("categories.listAdmin", Value())))
      if (c["code"] == category)
        for (const auto& s : c["subcategories"])
          if (s["code"] == code) return s["id"];
    return 0;
  }
  // Supplier item ids on the storefront.
  std::set<std::string> storefront() {
    // Storefront ids carry an "a-" prefix before the supplier item id, as the checks below compare
    // against "a-2" and the like.
    std::set<std::string> ids;
    const auto products = ok(service_.query("unifiedProducts.baseProducts", Value()));
    for (const auto& item : products["items"]) ids.insert(item["id"].get<std::string>());
    return ids;
  }
  // Buyable only when the reply holds a data object with a non-null item; an error reply and a
  // null item both count as not buyable.
  bool buyable(std::int64_t item) {
    auto reply = service_.query("unifiedProducts.byId", Value::object({{"id", "a-" + std::to_string(item)}}));
    return reply.contains("data") && reply["data"].is_object() &&
           !reply["data"].value("item", json()).is_null();
  }

  // Every item of the subcategory gets its attributes, batch by batch.
  void extract_all(const std::string& category, const std::string& sub) {
    // Extracts at most 2 items per batch and runs at most 10 batches, so up to 20 items per
    // subcategory; hitting the cap records a failure.
    for (int batch = 0; batch < 10; ++batch) {
      auto reply = posted("/api/admin/logical-variants/extract-attrs",
                          {{"category", category}, {"subcategory", sub}, {"limit", 2}});
      // Stops once nothing remains, and also when a batch processed nothing, so a stalled
      // extraction does not repeat the same empty batch.
      if (reply["processed"] == 0 || reply["remaining"] == 0) return;
    }
    ADD_FAILURE() << "extraction never finished";
  }

  test::ServiceUnderTest service_;
  test::HttpClient client_;
};

// Follows one variant from suggestion to merge, pricing, storefront and member edits, using the
// seeded twitter and reddit Aged items.
TEST_F(LogicalVariantsTest, MergesEquivalentItemsFromSuggestionsAndPricesThem) {
  auto before = list("twitter", "Aged");
  EXPECT_EQ(before["counts"]["single"], 3);
  EXPECT_EQ(before["counts"]["merged"], 0);
  std::set<std::string> suppliers;
  for (const auto& facet : before["supplierFacets"]) suppliers.insert(facet["code"]);
  EXPECT_EQ(suppliers, (std::set<std::string>{"accsmarket", "buyaccs"}));

  // Nothing suggested by attributes before they are extracted.
  EXPECT_TRUE(posted("/api/admin/logical-variants/suggest-merge",
                     {{"category", "twitter"}, {"subcategory", "Aged"}, {"mode", "attrs"}})["groups"]
                  .empty());
  // Attribute suggestions depend on extracted attributes, so both subcategories are extracted
  // before suggest-merge is asked again.
  extract_all("twitter", "Aged");
  extract_all("reddit", "Aged");

  auto twitter = posted("/api/admin/logical-variants/suggest-merge",
                        {{"category", "twitter"}, {"subcategory", "Aged"}, {"mode", "attrs"}})["groups"];
  ASSERT_EQ(twitter.size(), 1u) << twitter.dump();
  // The twitter group must reach the high-confidence line, unlike the reddit group checked below.
  EXPECT_GE(twitter[0]["confidence"].get<double>(), catalogue::kHighConfidence);
  std::set<std::int64_t> grouped;
  for (const auto& m : twitter[0]["members"]) grouped.insert(m["externalId"].get<std::int64_t>());
  EXPECT_EQ(grouped, (std::set<std::int64_t>{2, 21, 22}));

  // Titles without a year are read unsure: shown, below the line.
  for (const char* mode : {"attrs", "label"}) {
    auto reddit = posted("/api/admin/logical-variants/suggest-merge",
                         {{"category", "reddit"}, {"subcategory", "Aged"}, {"mode", mode}})["groups"];
    ASSERT_EQ(reddit.size(), 1u) << mode;
    EXPECT_EQ(reddit[0]["members"].size(), 2u);
    if (std::string(mode) == "attrs") {
      EXPECT_LT(reddit[0]["confidence"].get<double>(), catalogue::kHighConfidence);
    }
  }

  // apply-merge takes the suggestion's grouping key together with the explicit external ids to
  // join.
  json groups = json::array();
  groups.push_back({{"groupingKey", twitter[0]["groupingKey"]}, {"externalIds", {2, 21, 22}}});
  auto applied = posted("/api/admin/logical-variants/apply-merge",
                        {{"category", "twitter"}, {"subcategory", "Aged"}, {"groups", groups}});
  EXPECT_EQ(applied["applied"], 1);
  auto after = list("twitter", "Aged");
  EXPECT_EQ(after["counts"]["merged"], 1);
  EXPECT_EQ(after["counts"]["single"], 0);
  auto merged = after["items"][0];
  EXPECT_EQ(member_ids(merged), (std::set<std::int64_t>{2, 21, 22}));
  // After the merge, item 2 is expected first among the members.
  EXPECT_EQ(merged["members"][0]["externalId"], 2);  // the oldest variant stays, its primary first
  // Direct stock sums members 2 and 21 (75 + 20); the 3 pooled units are expected from item 21, as
  // the binding test's member note records.
  EXPECT_EQ(merged["stockDirect"], 75 + 20);
  EXPECT_EQ(merged["stockPool"], 3);
  // Item 22 is sold out, so it is not priced.
  EXPECT_EQ(merged["minCost"], 1.5);
  EXPECT_EQ(merged["maxCost"], 1.8);

  // The storefront sells the variant once, by its primary.
  auto shown = storefront();
  // Only the primary's id appears; the other members are not listed separately.
  EXPECT_TRUE(shown.contains("a-2"));
  EXPECT_FALSE(shown.contains("a-21"));
  EXPECT_FALSE(shown.contains("a-22"));

  // The pricing cycle, and a manual cost basis.
  const std::vector<std::pair<std::string, double>> modes = {{"min", 1.5}, {"median", 1.65}, {"max", 1.8}};
  for (const auto& [mode, cost] : modes) {
    call("categories.setLogicalVariantDisplay",
         Value::object({{"id", Value(merged["id"])}, {"pricingMode", mode}}));
    EXPECT_EQ(variant_of("twitter", "Aged", 2)["priceCost"], cost) << mode;
  }
  // One display call sets the pricing mode, the manual cost, the label and the sourcing mode
  // together.
  call("categories.setLogicalVariantDisplay", Value::object({{"id", Value(merged["id"])},
                                                             {"pricingMode", "manual"},
                                                             {"manualCost", Value(2.4)},
                                                             {"labelZh", "推特老号"},
                                                             {"sourcingMode", "direct"}}));
  auto manual = variant_of("twitter", "Aged", 2);
  EXPECT_EQ(manual["priceCost"], 2.4);
  EXPECT_EQ(manual["labelZh"], "推特老号");
  EXPECT_EQ(manual["sourcingMode"], "direct");
  // An unknown pricing mode is refused rather than stored.
  EXPECT_NE(refusal("categories.setLogicalVariantDisplay",
                    Value::object({{"id", Value(merged["id"])}, {"pricingMode", "average"}})),
            "");

  // Members: primary, lock, remove. A removed item is no longer sold.
  call("categories.setMemberPrimary", Value::object({{"externalId", Value(21)}}));
  call("categories.setMemberLocked", Value::object({{"externalId", Value(22)}, {"locked", Value(true)}}));
  // After the primary change, item 21 leads the members and is what the storefront sells; item 22
  // is expected third, locked.
  auto reordered = variant_of("twitter", "Aged", 2);
  EXPECT_EQ(reordered["members"][0]["externalId"], 21);
  EXPECT_TRUE(storefront().contains("a-21"));
  EXPECT_TRUE(reordered["members"][2]["locked"]);
  // Removing item 2 leaves 21 and 22, makes item 2 unbuyable, and keeps the subcategory total at
  // 1, so item 2 is not listed there on its own.
  call("categories.removeMemberFromLv", Value::object({{"externalId", Value(2)}}));
  EXPECT_EQ(member_ids(variant_of("twitter", "Aged", 21)), (std::set<std::int64_t>{21, 22}));
  EXPECT_FALSE(buyable(2));
  EXPECT_EQ(list("twitter", "Aged")["total"], 1);
}

// Merges instagram/PVA items 1, 23 and 24, then moves the whole variant and checks that no records
// are created or lost.
TEST_F(LogicalVariantsTest, MovesALogicalVariantWithAllItsMembersAndLosesNothing) {
  extract_all("instagram", "PVA");
  auto groups = posted("/api/admin/logical-variants/suggest-merge",
                       {{"category", "instagram"}, {"subcategory", "PVA"}, {"mode", "label"}})["groups"];
  ASSERT_EQ(groups.size(), 1u);
  json apply = json::array({{{"groupingKey", groups[0]["groupingKey"]}, {"externalIds", {1, 23, 24}}}});
  posted("/api/admin/logical-variants/apply-merge",
         {{"category", "instagram"}, {"subcategory", "PVA"}, {"groups", apply}});
  auto variant = variant_of("instagram", "PVA", 1);
  ASSERT_EQ(member_ids(variant), (std::set<std::int64_t>{1, 23, 24}));

  // Reads the service's own logical-variant store, so the totals can be compared across the move
  // without going through the API.
  auto& variants = service_.service().logical_variants();
  const auto before = variants.counts();
  const auto vk_pva = subcategory_id("vk", "PVA");
  auto moved = call("categories.moveLogicalVariantToSubcategory",
                    Value::object({{"lvId", Value(variant["id"])}, {"targetSubcategoryId", Value(vk_pva)}}));
  // All three members travel with the variant. The instagram/PVA listing empties, and vk/PVA then
  // holds two variants: the moved one and one already there.
  EXPECT_EQ(moved["movedItems"], 3);
  EXPECT_EQ(variants.counts(), before);
  EXPECT_EQ(list("instagram", "PVA")["total"], 0);
  EXPECT_EQ(member_ids(variant_of("vk", "PVA", 1)), (std::set<std::int64_t>{1, 23, 24}));
  EXPECT_EQ(list("vk", "PVA")["counts"]["all"], 2);

  // Onto itself, or from a variant that is gone: refused, nothing changes.
  const auto unchanged = variants.counts();
  EXPECT_NE(refusal("categories.moveLogicalVariantToSubcategory",
                    Value::object({{"lvId", Value(variant["id"])}, {"targetSubcategoryId", Value(vk_pva)}})),
            "");
  EXPECT_NE(refusal("categories.moveLogicalVariantToSubcategory",
                    Value::object({{"lvId", Value(999999)}, {"targetSubcategoryId", Value(vk_pva)}})),
            "");
  EXPECT_EQ(variants.counts(), unchanged);

  // Moving one item on its own takes it out of its variant.
  call("categories.moveVariantToSubcategory",
       Value::object(
           {{"externalId", Value(24)}, {"targetSubcategoryId", Value(subcategory_id("instagram", "PVA"))}}));
  EXPECT_EQ(member_ids(variant_of("vk", "PVA", 1)), (std::set<std::int64_t>{1, 23}));
  EXPECT_EQ(member_ids(variant_of("instagram", "PVA", 24)), (std::set<std::int64_t>{24}));
}

// The seed holds one pending merge in facebook/Aged: buyaccs item 26, offered below high
// confidence toward an existing variant. Until confirmed, the item is neither listed on the
// storefront nor buyable.
TEST_F(LogicalVariantsTest, PendingMergesAreHiddenUntilConfirmed) {
  auto pending =
      ok(service_.query("categories.listPendingLogicalVariants",
                        Value::object({{"category", "facebook"}, {"subcategory", "Aged"}})))["items"];
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["members"][0]["externalId"], 26);
  EXPECT_EQ(pending[0]["members"][0]["supplierCode"], "buyaccs");
  EXPECT_EQ(pending[0]["targetLabel"], "Facebook 带好友老号");
  EXPECT_LT(pending[0]["confidence"].get<double>(), catalogue::kHighConfidence);
  EXPECT_EQ(list("facebook", "Aged")["counts"]["pending"], 1);
  EXPECT_FALSE(buyable(26));
  EXPECT_FALSE(storefront().contains("a-26"));

  // Confirming with the suggested target folds item 26 into the variant holding item 3, clears the
  // pending count and makes item 26 buyable.
  posted("/api/admin/logical-variants/resolve-pending",
         {{"lvId", pending[0]["id"]}, {"action", "confirm"}, {"targetLvId", pending[0]["targetLvId"]}});
  EXPECT_EQ(member_ids(variant_of("facebook", "Aged", 3)), (std::set<std::int64_t>{3, 26}));
  EXPECT_EQ(list("facebook", "Aged")["counts"]["pending"], 0);
  EXPECT_TRUE(buyable(26));
  // Resolved once only.
  EXPECT_EQ(
      post("/api/admin/logical-variants/resolve-pending", {{"lvId", pending[0]["id"]}, {"action", "reject"}})
          .status,
      404);
}

// Rejecting the same seeded entry leaves items 3 and 26 as two single variants, and item 26
// becomes sellable on its own.
TEST_F(LogicalVariantsTest, RejectingAPendingMergeKeepsTheVariantApart) {
  auto pending =
      ok(service_.query("categories.listPendingLogicalVariants",
                        Value::object({{"category", "facebook"}, {"subcategory", "Aged"}})))["items"];
  ASSERT_EQ(pending.size(), 1u);
  posted("/api/admin/logical-variants/resolve-pending", {{"lvId", pending[0]["id"]}, {"action", "reject"}});
  EXPECT_EQ(member_ids(variant_of("facebook", "Aged", 3)), (std::set<std::int64_t>{3}));
  EXPECT_EQ(member_ids(variant_of("facebook", "Aged", 26)), (std::set<std::int64_t>{26}));
  auto counts = list("facebook", "Aged")["counts"];
  EXPECT_EQ(counts["pending"], 0);
  EXPECT_EQ(counts["single"], 2);
  EXPECT_TRUE(buyable(26));
}

// Disabling the variant holding item 10 removes it from the storefront and from byId. An anonymous
// order for it is also refused with 404.
TEST_F(LogicalVariantsTest, WhatADisabledVariantHidesCannotBeBought) {
  auto claude = variant_of("other-accounts", "AI accounts", 10);
  ASSERT_FALSE(claude.is_null());
  call("categories.setLogicalVariantDisplay",
       Value::object({{"id", Value(claude["id"])}, {"enabled", Value(false)}}));
  EXPECT_FALSE(storefront().contains("a-10"));
  EXPECT_FALSE(buyable(10));
  auto order = post(
      "/api/accsmarket/order",
      {{"productId", 10}, {"quantity", 1}, {"email", "buyer@example.com"}, {"paymentSystem", "usdt"}}, false);
  EXPECT_EQ(order.status, 404) << order.body;

  // Bulk display by supplier: only the variants holding that supplier's items.
  call("categories.bulkSetLogicalVariantDisplay", Value::object({{"category", "twitter"},
                                                                 {"subcategory", "Aged"},
                                                                 {"enabled", Value(false)},
                                                                 {"supplierCode", "buyaccs"}}));
  EXPECT_TRUE(buyable(2));
  EXPECT_FALSE(buyable(21));
  EXPECT_FALSE(buyable(22));
  // Without a supplierCode, the bulk call covers every variant of the subcategory.
  call("categories.bulkSetLogicalVariantDisplay",
       Value::object({{"category", "twitter"}, {"subcategory", "Aged"}, {"enabled", Value(true)}}));
  EXPECT_TRUE(buyable(21));
  call("categories.setLogicalVariantDisplay",
       Value::object({{"id", Value(claude["id"])}, {"enabled", Value(true)}}));
  EXPECT_TRUE(buyable(10));
}

// Calls without staff auth get 401. An unknown suggestion mode and a non-numeric external id each
// get 400, and once staff sign out, the list query answers with an error.
TEST_F(LogicalVariantsTest, IsForStaffOnlyAndRefusesBadInput) {
  EXPECT_EQ(post("/api/admin/logical-variants/suggest-merge",
                 {{"category", "twitter"}, {"subcategory", "Aged"}}, false)
                .status,
            401);
  EXPECT_EQ(post("/api/admin/logical-variants/suggest-merge",
                 {{"category", "twitter"}, {"subcategory", "Aged"}, {"mode", "names"}})
                .status,
            400);
  EXPECT_EQ(post("/api/admin/logical-variants/apply-merge",
                 {{"category", "twitter"}, {"subcategory", "Aged"}, {"groups", {{{"externalIds", {"x"}}}}}})
                .status,
            400);
  service_.sign_out_staff();
  auto reply = service_.query("categories.listLogicalVariants",
                              Value::object({{"category", "twitter"}, {"subcategory", "Aged"}}));
  EXPECT_TRUE(reply.contains("error"));
}

// A product bound to a logical variant sells it as one unit: the cost basis
// of its pricing mode times the product's ratio, and what its enabled
// members hold, both at once after each change staff make.
TEST_F(LogicalVariantsTest, AProductBoundToAVariantSellsItsCostBasisAndStock) {
  // The grouping key is given literally here rather than taken from a suggestion, so no extraction
  // is run first.
  auto applied =
      posted("/api/admin/logical-variants/apply-merge",
             {{"category", "twitter"},
              {"subcategory", "Aged"},
              {"groups", json::array({{{"groupingKey", "twitter|aged"}, {"externalIds", {2, 21, 22}}}})}});
  ASSERT_EQ(applied["applied"], 1);
  const auto lv = variant_of("twitter", "Aged", 2);
  const std::int64_t lv_id = lv["id"];

  auto product = ok(service_.mutation(
      "products.create", Value::object({{"title", "推特老号(合并)"},
                                        {"price", Value(19.9)},
                                        {"origin_price", Value(29.9)},
                                        {"image", "/api/support/images/0123456789abcdef0123456789abcdef.png"},
                                        {"pay_type", "自动发货"},
                                        {"content", "**好号**"},
                                        {"num", Value(5)},
                                        {"kami", "[]"},
                                        {"keywords", "[]"}})));
  // Bound products are addressed on the storefront by their id with a "d-" prefix.
  const std::string card = "d-" + std::to_string(product["id"].get<std::int64_t>());
  // Stays 0 if no supplier with that code is listed.
  std::int64_t accs = 0;
  for (const auto& s : ok(service_.query("suppliers.list", Value())))
    if (s["code"] == "accsmarket") accs = s["id"];
  call("unifiedProducts.addProductBinding", Value::object({{"productId", product["id"]},
                                                           {"supplierId", Value(accs)},
                                                           {"category", "twitter"},
                                                           {"subcategory", "Aged"},
                                                           {"logicalVariantId", Value(lv_id)}}));
  // The storefront's unit for the variant, or null when it is not sold.
  auto sold = [&]() -> json {
    auto detail = ok(service_.query("unifiedProducts.baseProductDetail", Value(card)));
    for (const auto& type : detail.value("subcategories", json::array()))
      for (const auto& v : type["variants"])
        if (v["externalId"] == "lv-" + std::to_string(lv_id)) return v;
    return nullptr;
  };
  // Adds the variant id to the given fields, so each step names only what it changes.
  auto change = [&](Value input) {
    input.set("id", Value(lv_id));
    call("categories.setLogicalVariantDisplay", input);
  };

  // Members: #2 $1.80 stock 75; #21 $1.50 stock 20 and 3 pooled; #22 $2.05 sold out (unpriced).
  struct Step {
    const char* what;
    std::function<void()> act;
    // Expected prices are the cost basis doubled. Max 1.80 gives 3.60, min 1.50 gives 3.00 and
    // median 1.65 gives 3.30; stock 98 is 75 + 20 + 3.
    std::optional<double> price;  // none: not sold
    std::int64_t stock;
    const char* label_zh;
  };
  const std::vector<Step> steps = {
      {"max", [] {}, 3.60, 98, "Twitter 老号 2014-2018"},
      {"min",
       [&] {
         change(Value::object({{"pricingMode", "min"}}));
       },
       3.00, 98, "Twitter 老号 2014-2018"},
      {"median",
       [&] {
         change(Value::object({{"pricingMode", "median"}}));
       },
       3.30, 98, "Twitter 老号 2014-2018"},
      {"manual",
       [&] {
         // A manual cost of 0.4 would double to 0.80, yet the test expects 1.80, as the note
         // beside the expected price records.
         change(Value::object({{"pricingMode", "manual"}, {"manualCost", Value(0.4)}}));
       },
       1.80, 98, "Twitter 老号 2014-2018"},  // $0.80 is below a dollar
      {"primary",
       [&] {
         // A new primary changes the default label, which the test expects to gain the suffix
         // shown, while price and stock stay the same.
         call("categories.setMemberPrimary", Value::object({{"externalId", Value(21)}}));
       },
       1.80, 98, "Twitter 老号 2014-2018 (BA)"},
      {"a pooled unit arrives",
       [&] {
         // Writes a credential for item 21's pool straight into the database, outside the service;
         // the expected stock rises from 98 to 99, so the sold stock must be read fresh.
         service_.db().write([](store::Connection& c) {
           c.exec(
               "INSERT INTO credentials (pool_key, secret, created_at) VALUES ('supplier-item-21', "
               "'new@example.com:pw', 1)");
         });
       },
       1.80, 99, "Twitter 老号 2014-2018 (BA)"},
      {"renamed, max again",
       [&] {
         // An explicit label replaces the default one, and max pricing returns to 3.60.
         change(Value::object({{"pricingMode", "max"}, {"labelZh", "推特老号"}}));
       },
       3.60, 99, "推特老号"},
      {"member removed",
       [&] {
         // Without item 2, max covers only item 21 (item 22 stays unpriced): 1.50 × 2 = 3.00.
         // Stock becomes 20 + 4 pooled = 24.
         call("categories.removeMemberFromLv", Value::object({{"externalId", Value(2)}}));
       },
       3.00, 24, "推特老号"},
      {"disabled",
       [&] {
         // A disabled variant is not offered at all, so the detail has no unit for it.
         change(Value::object({{"enabled", Value(false)}}));
       },
       std::nullopt, 0, ""},
      {"enabled",
       [&] {
         change(Value::object({{"enabled", Value(true)}}));
       },
       3.00, 24, "推特老号"},
  };
  // Steps run in order and each builds on the last. The ASSERT ends the whole test once a unit
  // that should be sold is missing, since later steps would then mean nothing.
  for (const auto& step : steps) {
    step.act();
    auto unit = sold();
    if (!step.price) {
      EXPECT_TRUE(unit.is_null()) << step.what;
      continue;
    }
    ASSERT_TRUE(unit.is_object()) << step.what;
    EXPECT_DOUBLE_EQ(unit["sellPrice"].get<double>(), *step.price) << step.what;
    EXPECT_EQ(unit["stock"], step.stock) << step.what;
    EXPECT_EQ(unit["labelZh"], step.label_zh) << step.what;
    // The variant id is compared as a string on the storefront unit.
    EXPECT_EQ(unit["logicalVariantId"], std::to_string(lv_id)) << step.what;
  }
}

// Goods a supplier sync brings in are not sold before staff review them:
// each new item waits in the pending zone; a known item takes the new cost.
TEST_F(LogicalVariantsTest, NewGoodsFromASupplierSyncWaitForReview) {
  // The item id is kBuyAccsItemBase plus the sandbox goods row id, which is why the price update
  // below targets row 1003.
  const std::int64_t item = catalogue::kBuyAccsItemBase + 1003;  // BuyAccs' "Instagram PVA …" goods
  // Runs the buyaccs sync for task 0 and expects it to report ok.
  auto sync = [&] {
    auto reply = posted("/api/buyaccs/sync", {{"taskIndex", 0}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
  };
  sync();
  auto pending =
      ok(service_.query("categories.listPendingLogicalVariants",
                        Value::object({{"category", "instagram"}, {"subcategory", "PVA"}})))["items"];
  // The new item is looked for as a pending entry holding exactly that one member.
  auto found = std::find_if(pending.begin(), pending.end(), [&](const json& p) {
    return p["members"].size() == 1 && p["members"][0]["externalId"] == item;
  });
  ASSERT_NE(found, pending.end()) << pending.dump();
  EXPECT_EQ((*found)["members"][0]["supplierCode"], "buyaccs");
  EXPECT_FALSE(storefront().contains("a-" + std::to_string(item)));
  EXPECT_FALSE(buyable(item));

  // A second sync adds nothing; a changed cost reaches the member.
  service_.db().write([](store::Connection& c) {
    c.exec("UPDATE sandbox_buyaccs_goods SET price_cents = 95 WHERE id = 1003");
  });
  sync();
  auto again =
      ok(service_.query("categories.listPendingLogicalVariants",
                        Value::object({{"category", "instagram"}, {"subcategory", "PVA"}})))["items"];
  EXPECT_EQ(again.size(), pending.size());
  EXPECT_EQ(variant_of("instagram", "PVA", item)["members"][0]["cost"], 0.95);

  // Confirmed, it is listed and sold.
  const std::int64_t lv_id = (*found)["id"];
  // Unlike the facebook confirm, no targetLvId is sent; the test expects 200 and the item to
  // become buyable.
  auto resolved =
      post("/api/admin/logical-variants/resolve-pending", {{"lvId", lv_id}, {"action", "confirm"}});
  EXPECT_EQ(resolved.status, 200) << resolved.body;
  EXPECT_TRUE(buyable(item));
}

}  // namespace
}  // namespace morvik
