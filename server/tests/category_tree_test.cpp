// The category tree as the console edits it, over the real service and a
// real SQLite file: staff-only procedures, the moves with their before and
// after counts, the refusals, and what the storefront then shows.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "catalogue/structure_plan.hpp"
#include "harness/http_client.hpp"
#include "harness/service_under_test.hpp"
#include "procedures/procedures.hpp"
#include "rpc/rpc_endpoint.hpp"
#include "store/category_store.hpp"
#include "util/url_codec.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using structured::Value;

// Fixture for the category-tree tests. gtest builds a new fixture, and so a new ServiceUnderTest,
// for each test. Its helpers turn procedure replies into plain json and read the tree back either
// through the staff listing or straight from the database.
class CategoryTreeTest : public ::testing::Test {
 protected:
  // Signing in before every test lets each procedure call run as staff. StaffOnly undoes this with
  // sign_out_staff to see the refusals.
  void SetUp() override { service_.sign_in_staff("catalogue@example.com"); }

  // When "data" is missing this records a failure but does not stop the test. It returns a null
  // json, so later lookups on it find nothing instead of aborting.
  json ok(const json& reply) {
    EXPECT_TRUE(reply.contains("data")) << reply.dump();
    return reply.value("data", json());
  }
  // Runs a mutation that must succeed. The dumped reply shows up in the failure message when it
  // does not.
  json call(const std::string& path, const Value& input) { return ok(service_.mutation(path, input)); }
  // The refusal's message, or "" when the call went through.
  std::string refusal(const std::string& path, const Value& input) {
    // A reply counts as refused only when "error" is an object. A refusal without a message
    // becomes "?", so it is still non-empty and the callers' `!= ""` checks still treat it as
    // refused.
    auto reply = service_.mutation(path, input);
    if (!reply.contains("error") || !reply["error"].is_object()) return "";
    return reply["error"].value("message", "?");
  }

  // The staff listing, in its stored order. The lookups below scan it linearly by code.
  json tree() { return ok(service_.query("categories.listAdmin", Value())); }
  // Returns a null json when no category has the code; tests check for that with is_null.
  json category(const std::string& code) {
    for (const auto& c : tree())
      if (c["code"] == code) return c;
    return {};
  }
  // Falls back to an empty array when the category has no "subcategories", so a missing category
  // or subcategory both come back as null.
  json subcategory(const std::string& category_code, const std::string& code) {
    for (const auto& s : category(category_code).value("subcategories", json::array()))
      if (s["code"] == code) return s;
    return {};
  }
  // Reads "id" as a 64-bit integer, and gives 0 when the key is absent.
  std::int64_t id_of(const json& row) { return row.value("id", std::int64_t{0}); }
  // Gives 0 when no supplier has the code, which is why callers assert a positive id before
  // relying on it.
  std::int64_t supplier_id(const std::string& code) {
    for (const auto& s : ok(service_.query("suppliers.list", Value())))
      if (s["code"] == code) return s["id"];
    return 0;
  }

  // Row totals read directly from the database, not through procedures. TreeCounts is compared
  // whole with ==, so one snapshot before and one after shows whether anything at all changed.
  store::TreeCounts counts() {
    return service_.db().read([](store::Connection& c) { return store::CategoryStore::counts(c); });
  }
  // The lambda captures by reference. That is fine here because read returns the lambda's result,
  // so it has finished running by the time this returns.
  std::int64_t items_in(const std::string& category_code, const std::string& sub_code) {
    return service_.db().read(
        [&](store::Connection& c) { return store::CategoryStore::items_in(c, category_code, sub_code); });
  }

  // The storefront's view.
  json public_codes() {
    // Only the codes, in storefront order, so tests can check both position and absence.
    json codes = json::array();
    for (const auto& c : ok(service_.query("categories.publicList", Value()))) codes.push_back(c["code"]);
    return codes;
  }
  // For a product the storefront hides, "data" is null rather than an error; the disabling checks
  // rely on that.
  json product_detail(const std::string& id) {
    return ok(service_.query("unifiedProducts.baseProductDetail", Value(id)));
  }
  // Finds the entry in the product detail's "subcategories" whose "subcategory" equals key. It is
  // null both when the product is hidden and when that type is not shown.
  json product_type(const std::string& product_id, const std::string& key) {
    auto detail = product_detail(product_id);
    if (!detail.is_object()) return {};
    for (const auto& t : detail["subcategories"])
      if (t["subcategory"] == key) return t;
    return {};
  }

  // Rebuilds the console's list form from a listAdmin row, mapping snake_case fields to camelCase
  // input, and changes only the enabled switch. It never sends labelJa or labelKo, which is what
  // lets a test show that omitted labels are kept.
  Value category_input(const json& row, bool enabled) {
    return Value::object({{"id", Value(id_of(row))},
                          {"code", Value(row["code"].get<std::string>())},
                          {"labelZh", Value(row["label_zh"].get<std::string>())},
                          {"labelEn", Value(row["label_en"].get<std::string>())},
                          {"icon", Value(row["icon"].get<std::string>())},
                          {"sortOrder", Value(row["sort_order"].get<std::int64_t>())},
                          {"enabled", Value(enabled)}});
  }

  test::ServiceUnderTest service_;
};

// Once staff are signed out, both a read and a write are refused. The read's error carries code
// UNAUTHORIZED under error.data.
TEST_F(CategoryTreeTest, StaffOnly) {
  service_.sign_out_staff();
  auto reply = service_.query("categories.listAdmin", Value());
  ASSERT_TRUE(reply.contains("error"));
  EXPECT_EQ(reply["error"]["data"]["code"], "UNAUTHORIZED");
  // Only the presence of an error is checked here. A removal that went through would delete
  // category 1 for the rest of this test.
  EXPECT_TRUE(service_.mutation("categories.removeCategory", Value(1)).contains("error"));
}

TEST_F(CategoryTreeTest, NamesOrderIconsAndSwitchesReachTheStorefront) {
  auto telegram = category("telegram");
  ASSERT_FALSE(telegram.is_null());
  // Sends the existing id, so this updates telegram rather than adding a category. sortOrder 0
  // puts it at the front, and all four labels are sent.
  call("categories.upsertCategory", Value::object({{"id", Value(id_of(telegram))},
                                                   {"code", "telegram"},
                                                   {"labelZh", "电报"},
                                                   {"labelEn", "Telegram Messenger"},
                                                   {"labelJa", "テレグラム"},
                                                   {"labelKo", "텔레그램"},
                                                   {"icon", "telegram"},
                                                   {"sortOrder", Value(0)},
                                                   {"enabled", Value(true)}}));
  // The storefront rows use camelCase label keys (labelJa), while the staff listing uses
  // snake_case (label_ja).
  auto list = ok(service_.query("categories.publicList", Value()));
  auto shown = std::find_if(list.begin(), list.end(), [](const json& c) { return c["code"] == "telegram"; });
  ASSERT_NE(shown, list.end());
  EXPECT_EQ((*shown)["labelZh"], "电报");
  EXPECT_EQ((*shown)["labelEn"], "Telegram Messenger");
  EXPECT_EQ((*shown)["labelJa"], "テレグラム");
  EXPECT_EQ((*shown)["labelKo"], "텔레그램");

  // The list form leaves ja and ko out: they stay; an empty one clears.
  call("categories.upsertCategory", category_input(category("telegram"), true));
  // The upsert just above left labelJa out, yet the stored Japanese label is unchanged.
  EXPECT_EQ(category("telegram")["label_ja"], "テレグラム");

  // Reordering: the listed ids first; the storefront follows.
  auto gmail = category("gmail");
  // Only gmail's id is listed. It goes first, and the unlisted categories follow it in their
  // existing order.
  call("categories.reorderCategories", Value::object({{"ids", Value::array({Value(id_of(gmail))})}}));
  EXPECT_EQ(public_codes()[0], "gmail");
  // Worked order: telegram was put first by sortOrder 0 above. After gmail is moved to the front,
  // telegram is second.
  EXPECT_EQ(tree()[1]["code"], "telegram");

  // A disabled category leaves the storefront and cannot be bought.
  ASSERT_TRUE(product_detail("d-1").is_object());
  call("categories.upsertCategory", category_input(category("telegram"), false));
  auto codes = public_codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "telegram"), 0);
  // Disabling the category hides the product's detail as well as the category itself.
  EXPECT_TRUE(product_detail("d-1").is_null());
  // The product list leaves it out too, so it cannot be picked there either.
  auto items = ok(service_.query("unifiedProducts.baseProducts", Value()))["items"];
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const json& i) { return i["id"] == "d-1"; }), 0);
  // Switching the category back on brings d-1 back, so disabling hides the product rather than
  // deleting it.
  call("categories.upsertCategory", category_input(category("telegram"), true));
  EXPECT_TRUE(product_detail("d-1").is_object());
}

TEST_F(CategoryTreeTest, SubcategoryRulesSwitchesAndContentReachTheStorefront) {
  auto sub = subcategory("telegram", "tg-protocol");
  ASSERT_FALSE(sub.is_null());
  auto telegram_id = id_of(category("telegram"));

  // Minimum order 3, step 2, through the rule map.
  auto rules = call(
      "settings.setMinOrderRule",
      Value::object(
          {{"category", "telegram"}, {"subcategory", "tg-protocol"}, {"min", Value(3)}, {"step", Value(2)}}));
  // The rule map is keyed "category:subcategory", which is why a subcategory code containing ':'
  // is refused later.
  EXPECT_EQ(rules["telegram:tg-protocol"], (json{{"min", 3}, {"step", 2}}));
  // The product detail's type entry carries the rule as minOrderQty and orderStep.
  auto type = product_type("d-1", "tg-protocol");
  EXPECT_EQ(type["minOrderQty"], 3);
  EXPECT_EQ(type["orderStep"], 2);

  // A disabled subcategory hides its type and its place in the picker.
  Value disable = Value::object({{"id", Value(id_of(sub))},
                                 {"categoryId", Value(telegram_id)},
                                 {"code", "tg-protocol"},
                                 {"labelZh", "协议号"},
                                 {"labelEn", "Protocol"},
                                 {"sortOrder", Value(1)},
                                 {"enabled", Value(false)},
                                 {"autoRestock", Value(true)},
                                 {"restockThreshold", Value(5)},
                                 {"restockQty", Value(10)},
                                 {"sourcingMode", "direct"}});
  call("categories.upsertSubcategory", disable);
  // Only the disabled type is gone; the sibling tg-tdata is still listed.
  EXPECT_TRUE(product_type("d-1", "tg-protocol").is_null());
  EXPECT_FALSE(product_type("d-1", "tg-tdata").is_null());
  auto stored = subcategory("telegram", "tg-protocol");
  // The fields sent together with the switch are stored as given.
  EXPECT_EQ(stored["sourcing_mode"], "direct");
  EXPECT_EQ(stored["restock_qty"], 10);
  EXPECT_EQ(stored["label_ja"], "プロトコル (session + json)");  // not sent: kept

  // Content: the category's override replaces its segment in the
  // description; a subcategory's replaces it in its type's content.
  auto segments = ok(service_.query("categories.baseSegments", Value::object({{"category", "telegram"}})));
  ASSERT_GE(segments["segments"].size(), 2u);
  std::string first = segments["segments"][0]["id"];
  // Overrides map a segment id to per-language text; here only zh and en are given.
  call("categories.setCategoryContent",
       Value::object({{"id", Value(telegram_id)},
                      {"overrides", Value(json{{first, {{"zh", "新的开头"}, {"en", "A new opening"}}}})}}));
  auto detail = product_detail("d-1");
  // rfind(x, 0) == 0 is a starts-with test. The override replaces the first segment and is
  // followed by a blank line.
  EXPECT_EQ(detail["descriptionMd"].get<std::string>().rfind("新的开头\n\n", 0), 0u);
  EXPECT_EQ(detail["descriptionMdEn"].get<std::string>().rfind("A new opening\n\n", 0), 0u);
  EXPECT_EQ(detail["descriptionMdJa"].get<std::string>().rfind("A new opening", 0), 0u);  // falls back to en

  auto tdata = subcategory("telegram", "tg-tdata");
  // A subcategory override uses the same segment id, but it is applied to the tg-tdata type's
  // content rather than the description, and it adds ko.
  call("categories.setSubcategoryContent",
       Value::object(
           {{"id", Value(id_of(tdata))},
            {"overrides",
             Value(json{{first, {{"zh", "tdata 说明"}, {"en", "About tdata"}, {"ko", "tdata"}}}})}}));
  auto content = product_type("d-1", "tg-tdata");
  EXPECT_EQ(content["content"].get<std::string>().rfind("tdata 说明\n\n", 0), 0u);
  // The Korean content starts with the ko text that was given for that segment.
  EXPECT_EQ(content["contentKo"].get<std::string>().rfind("tdata\n\n", 0), 0u);
  // The override is stored as JSON text, so it is compared with the dump of the same object.
  EXPECT_EQ(subcategory("telegram", "tg-tdata")["content_override"],
            json({{first, {{"zh", "tdata 说明"}, {"en", "About tdata"}, {"ko", "tdata"}}}}).dump());
}

// The buyaccs supplier's external category id must be digits, optionally followed by ':' and
// digits, or blank. Every refusal message quotes "19:1" as the accepted form.
TEST_F(CategoryTreeTest, SupplierLinksFollowTheBuyAccsRule) {
  auto sub = id_of(subcategory("twitter", "Aged"));
  auto buyaccs = supplier_id("buyaccs");
  ASSERT_GT(buyaccs, 0);
  struct Case {
    const char* value;
    bool accepted;
  } cases[] = {{"19:1", true}, {"70", true},   {"", true},   {"19:1:2", false},
               {"abc", false}, {"19:", false}, {":1", false}};
  for (const auto& c : cases) {
    auto message = refusal("categories.setSupplierLink", Value::object({{"subcategoryId", Value(sub)},
                                                                        {"supplierId", Value(buyaccs)},
                                                                        {"externalCatId", c.value},
                                                                        {"enabled", Value(true)}}));
    // An empty message means the call was accepted, and that must match the case's expectation.
    EXPECT_EQ(message.empty(), c.accepted) << c.value << ": " << message;
    if (!c.accepted) {
      // Each refused case must show the user the accepted form.
      EXPECT_NE(message.find("19:1"), std::string::npos);
    }
  }
  // One link per supplier: setting again replaces it; blank stores none.
  auto links = subcategory("twitter", "Aged")["supplier_links"];
  auto buyaccs_links =
      std::count_if(links.begin(), links.end(), [&](const json& l) { return l["supplier_id"] == buyaccs; });
  // Three successful sets still leave one buyaccs link for this subcategory.
  EXPECT_EQ(buyaccs_links, 1);
  for (const auto& link : links)
    if (link["supplier_id"] == buyaccs) {
      // The last accepted value was "", and the refused cases after it changed nothing, so the
      // kept link stores no external id.
      EXPECT_TRUE(link["external_cat_id"].is_null());
      call("categories.removeSupplierLink", Value(link["id"].get<std::int64_t>()));
      // Removing an id a second time is refused, so removal does not pass silently on a missing
      // link.
      EXPECT_NE(refusal("categories.removeSupplierLink", Value(link["id"].get<std::int64_t>())), "");
    }
  // An unknown supplier id is refused.
  EXPECT_NE(refusal("categories.setSupplierLink",
                    Value::object({{"subcategoryId", Value(sub)}, {"supplierId", Value(9999)}})),
            "");
}

// Each malformed input must be refused and leave no trace. Row counts, the telegram row and the
// direct-ops config are all compared with their state before the calls.
TEST_F(CategoryTreeTest, BadInputIsRefusedAndChangesNothing) {
  auto telegram = category("telegram");
  auto gmail_id = id_of(category("gmail"));
  // Snapshot taken before any refused call, so any partial write would show up as a difference.
  const auto before = counts();
  // The smallest category form: only a code and the two required labels.
  auto code = [](const char* c) { return Value::object({{"code", c}, {"labelZh", "x"}, {"labelEn", "x"}}); };
  struct Case {
    const char* path;
    Value input;
  } cases[] = {
      {"categories.upsertCategory", code("gmail")},      // taken
      {"categories.upsertCategory", code("GMAIL")},      // taken, whatever the case
      {"categories.upsertCategory", code("two words")},  // malformed
      {"categories.upsertCategory", code("a/../b")},     // malformed
      {"categories.upsertCategory", code("")},           // blank
      {"categories.upsertCategory", Value::object({{"id", Value(id_of(telegram))}, {"code", "gmail"}})},
      {"categories.upsertSubcategory",
       Value::object({{"categoryId", Value(gmail_id)}, {"code", "a:b"}})},  // the rule key's separator
      {"categories.upsertSubcategory", Value::object({{"categoryId", Value(999999)}, {"code", "x"}})},
      {"categories.upsertSubcategory",
       Value::object({{"categoryId", Value(gmail_id)}, {"code", "x"}, {"restockQty", Value(-3)}})},
      {"categories.reorderCategories",
       Value::object({{"ids", Value::array({Value(gmail_id), Value(gmail_id)})}})},
      {"categories.reorderCategories", Value::object({{"ids", Value::array({Value(999999)})}})},
      {"categories.reorderSubcategories",
       Value::object({{"categoryId", Value(gmail_id)},
                      {"ids", Value::array({Value(id_of(subcategory("twitter", "Aged")))})}})},
      {"categories.mergeCategoryInto",
       Value::object({{"sourceCategoryId", Value(gmail_id)}, {"targetCategoryId", Value(gmail_id)}})},
      {"categories.mergeCategoryInto",
       Value::object({{"sourceCategoryId", Value(gmail_id)}, {"targetCategoryId", Value(999999)}})},
      {"categories.mergeCategoryInto", Value::object({{"sourceCategoryId", Value(gmail_id)},
                                                      {"targetCategoryId", Value(id_of(telegram))},
                                                      {"mode", "shuffle"}})},
      {"categories.moveSubcategoryToCategory",
       Value::object({{"subcategoryId", Value(id_of(subcategory("twitter", "Aged")))},
                      {"targetCategoryId", Value(id_of(category("twitter")))}})},
      {"categories.promoteSubcategory",
       Value::object({{"subcategoryId", Value(id_of(subcategory("twitter", "Aged")))}, {"code", "gmail"}})},
      {"categories.promoteSubcategory",
       Value::object(
           {{"subcategoryId", Value(id_of(subcategory("twitter", "Aged")))}, {"code", "bad code"}})},
      {"categories.setCategoryContent",
       Value::object({{"id", Value(gmail_id)}, {"overrides", Value(json{{"seg-1", "not an entry"}})}})},
      {"categories.removeCategory", Value("1")},
      {"categories.removeCategory", Value(999999)},
      {"settings.setMinOrderRule", Value::object({{"category", "telegram"},
                                                  {"subcategory", "tg-protocol"},
                                                  {"min", Value(0)},
                                                  {"step", Value(1)}})},
      {"settings.setMinOrderRule",
       Value::object(
           {{"category", "telegram"}, {"subcategory", "nope"}, {"min", Value(2)}, {"step", Value(1)}})},
      {"settings.setDirectOpsConfig", Value::object({{"alertCooldownMs", Value(86400001)}})},
      {"settings.setDirectOpsConfig", Value::object({{"lowBalanceThresholdUsd", Value(-1)}})},
      {"categories.moveVariantToSubcategory",
       Value::object({{"externalId", Value(999999)},
                      {"targetSubcategoryId", Value(id_of(subcategory("twitter", "Aged")))}})},
  };
  // The dumped input in the failure message shows which case was accepted.
  for (const auto& c : cases)
    EXPECT_NE(refusal(c.path, c.input), "") << c.path << " " << c.input.to_json().dump();
  // Refusals happen before any row changes, including merges and promotions that would otherwise
  // touch several tables.
  EXPECT_EQ(counts(), before);
  // Includes the case that tried to rename telegram's code to gmail.
  EXPECT_EQ(category("telegram"), telegram);
  // Still 3600000. The 86400001 case is one past 86400000, which another test shows is accepted.
  EXPECT_EQ(ok(service_.query("settings.getDirectOpsConfig", Value()))["alertCooldownMs"], 3600000);
}

// Collapse mode folds every subcategory of the source category into a single subcategory in the
// target, named after the source's code. Duplicate links are dropped and reported.
TEST_F(CategoryTreeTest, DemotingACategoryCollapsesOrPreservesItsSubcategories) {
  // Two categories with two subcategories each; the source maps the same
  // AccsMarket category twice and one BuyAccs category the target maps too.
  auto accs = supplier_id("accsmarket"), buyaccs = supplier_id("buyaccs");
  auto other = id_of(category("other-accounts"));
  auto games = id_of(category("games"));
  auto snapchat = id_of(subcategory("other-accounts", "Snapchat"));
  auto twitch = id_of(subcategory("other-accounts", "Twitch"));
  // The source's Snapchat and the target's Steam both link the buyaccs supplier to "70". That pair
  // is the one the collapse must drop.
  call("categories.setSupplierLink",
       Value::object(
           {{"subcategoryId", Value(snapchat)}, {"supplierId", Value(buyaccs)}, {"externalCatId", "70"}}));
  call("categories.setSupplierLink",
       Value::object({{"subcategoryId", Value(id_of(subcategory("games", "Steam")))},
                      {"supplierId", Value(buyaccs)},
                      {"externalCatId", "70"}}));
  const auto source = category("other-accounts");
  std::int64_t source_links = 0, source_items = 0;
  // Totals over the source's subcategories, used to show that nothing is lost.
  for (const auto& s : source["subcategories"]) {
    source_links += s["supplier_links"].size();
    source_items += items_in("other-accounts", s["code"]);
  }
  // At least four subcategories, so the collapse genuinely merges several into one.
  ASSERT_GE(source["subcategories"].size(), 4u);
  (void)twitch;
  (void)accs;

  const auto before = counts();
  auto result = call("categories.mergeCategoryInto", Value::object({{"sourceCategoryId", Value(other)},
                                                                    {"targetCategoryId", Value(games)},
                                                                    {"mode", "collapse"}}));
  const auto after = counts();
  // movedSubs counts every source subcategory that was folded.
  EXPECT_EQ(result["movedSubs"], source["subcategories"].size());
  EXPECT_EQ(after.categories, before.categories - 1);
  // Worked case: with 4 source subcategories, 4 are removed and the 1 folded one is added, a net
  // of −3.
  EXPECT_EQ(after.subcategories, before.subcategories - std::int64_t(source["subcategories"].size()) + 1);
  // Products and supplier items are moved, never deleted.
  EXPECT_EQ(after.products, before.products);
  EXPECT_EQ(after.supplier_items, before.supplier_items);
  // Exactly the reported dropped links are gone from the link table.
  EXPECT_EQ(after.links, before.links - std::int64_t(result["droppedLinks"].size()));
  // Kept: one link per supplier, none the target already maps.
  auto folded = subcategory("games", "other-accounts");
  ASSERT_FALSE(folded.is_null());
  EXPECT_EQ(folded["label_zh"], "其他账号");
  std::set<std::int64_t> suppliers;
  for (const auto& link : folded["supplier_links"])
    EXPECT_TRUE(suppliers.insert(link["supplier_id"].get<std::int64_t>()).second);
  // Kept plus dropped equals the source's original links, so every link is either kept or
  // reported.
  EXPECT_EQ(std::int64_t(folded["supplier_links"].size() + result["droppedLinks"].size()), source_links);
  bool buyaccs_dropped = false;
  for (const auto& d : result["droppedLinks"])
    if (d["supplierId"] == buyaccs && d["externalCatId"] == "70") buyaccs_dropped = true;
  EXPECT_TRUE(buyaccs_dropped);
  // Every supplier item of the source now sits in the folded subcategory.
  EXPECT_EQ(items_in("games", "other-accounts"), source_items);
  // The source category itself is removed.
  EXPECT_TRUE(category("other-accounts").is_null());
  // The products moved with it and are still sold.
  auto items = ok(service_.query("unifiedProducts.baseProducts", Value()))["items"];
  // No storefront item still names the old category code.
  EXPECT_EQ(std::count_if(items.begin(), items.end(),
                          [](const json& i) { return i["category"] == "other-accounts"; }),
            0);
  // The inequality is strict: the count includes products beyond the supplier items.
  EXPECT_GT(result["movedProducts"], source_items);  // own products too
}

// Preserve mode moves each subcategory across with the source code and '-' prefixed to its code. A
// clash gets a numeric suffix instead of being merged.
TEST_F(CategoryTreeTest, DemotingWithPreservedStructurePrefixesTheCodes) {
  auto emails = category("other-emails");
  auto games = id_of(category("games"));
  // A subcategory that will collide with the prefixed code.
  call("categories.upsertSubcategory", Value::object({{"categoryId", Value(games)},
                                                      {"code", "other-emails-Yahoo"},
                                                      {"labelZh", "x"},
                                                      {"labelEn", "x"}}));
  // Yahoo's item count, taken before the move, to check the items follow the renamed subcategory.
  auto yahoo_items = items_in("other-emails", "Yahoo");
  // Taken after the colliding subcategory was created, so the preserve move itself must add no
  // subcategory.
  const auto before = counts();
  auto result =
      call("categories.mergeCategoryInto", Value::object({{"sourceCategoryId", Value(id_of(emails))},
                                                          {"targetCategoryId", Value(games)},
                                                          {"mode", "preserve"}}));
  const auto after = counts();
  EXPECT_EQ(result["movedSubs"], emails["subcategories"].size());
  // Moving subcategories across neither adds nor removes any, and no links are dropped.
  EXPECT_EQ(after.subcategories, before.subcategories);
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.supplier_items, before.supplier_items);
  EXPECT_TRUE(result["droppedLinks"].empty());
  EXPECT_FALSE(subcategory("games", "other-emails-GMX").is_null());
  // "other-emails-Yahoo" was already taken in games, so the moved one becomes
  // "other-emails-Yahoo-2".
  EXPECT_FALSE(subcategory("games", "other-emails-Yahoo-2").is_null());  // renamed, not merged
  EXPECT_EQ(items_in("games", "other-emails-Yahoo-2"), yahoo_items);
  // The pre-existing colliding subcategory receives none of Yahoo's items.
  EXPECT_EQ(items_in("games", "other-emails-Yahoo"), 0);
}

// Moving a subcategory into a category that already has its code appends "-2". Counts do not
// change, because nothing is created or removed.
TEST_F(CategoryTreeTest, MovingASubcategoryRenamesOnCollision) {
  auto twitter_aged = subcategory("twitter", "Aged");
  auto facebook = id_of(category("facebook"));  // has an "Aged" of its own
  auto items = items_in("twitter", "Aged");
  ASSERT_GT(items, 0);
  const auto before = counts();
  auto result = call(
      "categories.moveSubcategoryToCategory",
      Value::object({{"subcategoryId", Value(id_of(twitter_aged))}, {"targetCategoryId", Value(facebook)}}));
  // A move changes no row totals.
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(result["renamed"], true);
  EXPECT_EQ(result["newCode"], "Aged-2");
  EXPECT_EQ(result["movedProducts"], items);
  EXPECT_EQ(items_in("facebook", "Aged-2"), items);
  // Supplier links travel with the subcategory unchanged.
  EXPECT_EQ(subcategory("facebook", "Aged-2")["supplier_links"], twitter_aged["supplier_links"]);
  // Its storefront item is still for sale, now under the new place.
  auto item = ok(service_.query("unifiedProducts.byId", Value::object({{"id", "a-2"}})))["item"];
  EXPECT_EQ(item["category"], "facebook");
  EXPECT_EQ(item["subcategory"], "Aged-2");

  // Without a collision the code stays.
  auto reddit_aged = id_of(subcategory("reddit", "Aged"));
  // vk has no "Aged", so this move keeps the code.
  result = call("categories.moveSubcategoryToCategory",
                Value::object({{"subcategoryId", Value(reddit_aged)},
                               {"targetCategoryId", Value(id_of(category("vk")))}}));
  EXPECT_EQ(result["renamed"], false);
  EXPECT_EQ(result["newCode"], "Aged");
}

// Promotion turns a subcategory into a new category. Without a plan, the subcategory moves under
// it as is. With a plan, it is split into the plan's groups.
TEST_F(CategoryTreeTest, PromotingASubcategoryMakesAPlatform) {
  // Single structure: the subcategory moves under the new category, links and all.
  auto twitch = subcategory("other-accounts", "Twitch");
  const auto before = counts();
  // A blank labelZh is sent, to test that it falls back to the subcategory's label.
  auto result = call("categories.promoteSubcategory", Value::object({{"subcategoryId", Value(id_of(twitch))},
                                                                     {"code", "twitch"},
                                                                     {"labelZh", ""},
                                                                     {"labelEn", "Twitch"}}));
  auto created = category("twitch");
  ASSERT_FALSE(created.is_null());
  EXPECT_EQ(result["categoryId"], created["id"]);
  EXPECT_EQ(created["label_zh"], twitch["label_zh"]);  // blank falls back to the subcategory's
  // A new category is appended after the existing ones.
  EXPECT_EQ(tree().back()["code"], "twitch");          // at the end of the list
  // The moved subcategory is the new category's first, and its supplier links came along.
  EXPECT_EQ(created["subcategories"][0]["supplier_links"], twitch["supplier_links"]);
  EXPECT_EQ(result["movedProducts"], items_in("twitch", "Twitch"));
  auto after = counts();
  EXPECT_EQ(after.categories, before.categories + 1);
  // One category is added, and no subcategory count changes, because the original is reused.
  EXPECT_EQ(after.subcategories, before.subcategories);
  EXPECT_EQ(after.supplier_items, before.supplier_items);

  // With a plan: the first group keeps the subcategory, the others split off
  // with the items they name.
  auto ai = subcategory("other-accounts", "AI accounts");
  // The first group has no externalIds and keeps the original subcategory and its remaining items.
  // The second takes item 10 into a new subcategory.
  Value plan = Value::object(
      {{"mode", "groups"},
       {"groups", Value::array({Value::object({{"code", "claude"}, {"labelZh", "Claude"}, {"labelEn", ""}}),
                                Value::object({{"code", "other-ai"},
                                               {"labelZh", "其他 AI"},
                                               {"labelEn", "Other AI"},
                                               {"externalIds", Value::array({Value(10)})}})})}});
  result = call("categories.promoteSubcategory", Value::object({{"subcategoryId", Value(id_of(ai))},
                                                                {"code", "ai"},
                                                                {"labelZh", "AI"},
                                                                {"labelEn", "AI"},
                                                                {"plan", plan}}));
  auto ai_category = category("ai");
  // Two groups give exactly two subcategories under "ai".
  ASSERT_EQ(ai_category["subcategories"].size(), 2u);
  EXPECT_EQ(ai_category["subcategories"][0]["code"], "claude");
  EXPECT_EQ(ai_category["subcategories"][0]["label_en"], "claude");  // blank falls back to the code
  // Only the listed item 10 moved to other-ai.
  EXPECT_EQ(items_in("ai", "other-ai"), 1);
  // Splitting moves supplier items and never creates or deletes them.
  EXPECT_EQ(counts().supplier_items, before.supplier_items);

  // An unusable plan is refused whole.
  auto snapchat = id_of(subcategory("other-accounts", "Snapchat"));
  // A single group is refused as a plan, as read_structure_plan below treats one group as no
  // usable plan.
  Value one_group = Value::object({{"groups", Value::array({Value::object({{"code", "a"}})})}});
  // Item 4 is named in two groups, so this plan is refused.
  Value twice = Value::object(
      {{"groups",
        Value::array({Value::object({{"code", "a"}, {"externalIds", Value::array({Value(4)})}}),
                      Value::object({{"code", "b"}, {"externalIds", Value::array({Value(4)})}})})}});
  const auto unchanged = counts();
  for (const auto& bad : {one_group, twice})
    EXPECT_NE(refusal("categories.promoteSubcategory",
                      Value::object({{"subcategoryId", Value(snapchat)}, {"code", "snap"}, {"plan", bad}})),
              "");
  // Neither refused plan wrote anything, not even the new category.
  EXPECT_EQ(counts(), unchanged);
  EXPECT_TRUE(category("snap").is_null());
}

// Supplier item 11 moves into vk/PVA, bringing its count to 2. Repeating the same move is then
// refused rather than passing silently.
TEST_F(CategoryTreeTest, MovesASupplierItemAndKeepsDirectModeSettings) {
  auto vk_pva = id_of(subcategory("vk", "PVA"));
  call("categories.moveVariantToSubcategory",
       Value::object({{"externalId", Value(11)}, {"targetSubcategoryId", Value(vk_pva)}}));
  EXPECT_EQ(items_in("vk", "PVA"), 2);
  EXPECT_NE(refusal("categories.moveVariantToSubcategory",
                    Value::object({{"externalId", Value(11)}, {"targetSubcategoryId", Value(vk_pva)}})),
            "");

  // The saved config is returned and equals what a later read gives. 86400000 is accepted here,
  // while 86400001 is refused elsewhere.
  auto saved = call("settings.setDirectOpsConfig", Value::object({{"directModeEnabled", Value(true)},
                                                                  {"healthCronEnabled", Value(false)},
                                                                  {"lowBalanceThresholdUsd", Value(55.5)},
                                                                  {"alertCooldownMs", Value(86400000)},
                                                                  {"selectBlockGraceMs", Value(1234.4)}}));
  EXPECT_EQ(saved, ok(service_.query("settings.getDirectOpsConfig", Value())));
  // 1234.4 is stored as the whole number 1234.
  EXPECT_EQ(saved["selectBlockGraceMs"], 1234);
  EXPECT_EQ(saved["healthCronEnabled"], false);
}

// The service reuses the storefront's catalogue answers until a write changes
// the data; after each kind of write its answers are the bytes that handlers
// running afresh give.
TEST_F(CategoryTreeTest, ReusedCatalogueAnswersAreTheFreshOnesAfterEveryWrite) {
  // A verifier that rejects every token, so the second endpoint answers as the public storefront
  // would.
  struct NoStaff : shop::StaffVerifier {
    std::optional<shop::StaffMember> verify(std::string_view) const override { return std::nullopt; }
  } no_staff;
  // The customer resolver finds no one, so requests carry no customer.
  access::Gate gate([](const std::string&) { return std::optional<shop::Customer>(); }, no_staff);
  // A second procedure registry and endpoint built on the same database and transformer. Its
  // answers are the baseline the served, reused answers must match.
  store::SettingsStore settings(service_.db());
  store::CatalogueStore catalogue(service_.db());
  catalogue::CategoryTree tree(service_.db(), settings);
  rpc::ProcedureRegistry fresh_registry;
  procedures::add_categories_procedures(fresh_registry, catalogue, tree);
  procedures::add_unified_products_procedures(fresh_registry, catalogue, settings);
  rpc::RpcEndpoint fresh(fresh_registry, gate, service_.transformer());

  // Five procedures in one batch. Batch indexes 3 and 4 (baseProductDetail and byId) are the ones
  // that take input.
  const std::string paths =
      "categories.publicList,unifiedProducts.baseProducts,unifiedProducts.categories,"
      "unifiedProducts.baseProductDetail,unifiedProducts.byId";
  // Inputs are keyed by batch index as strings, each serialized with the service's transformer.
  const std::string inputs = json{{"3", service_.transformer().serialize(Value("1"))},
                                  {"4", service_.transformer().serialize(Value::object({{"id", "a-1"}}))}}
                                 .dump();
  const std::string query = "batch=1&input=" + url::encode_component(inputs);
  // Parses the batch reply array and opens each result.data with the transformer, so answers are
  // compared as opened text.
  auto texts = [&](const std::string& body) {
    std::vector<std::string> out;
    for (const auto& element : json::parse(body))
      out.push_back(service_.transformer().open(element["result"]["data"].get<std::string>()));
    return out;
  };
  test::HttpClient client;
  // served goes through the running service over HTTP. made_afresh calls the second endpoint
  // directly with the same method, paths and query.
  auto served = [&] { return texts(client.get(service_.url("/rpc/" + paths + "?" + query)).body); };
  auto made_afresh = [&] {
    rpc::RpcRequest request;
    request.method = "GET";
    request.paths = paths;
    request.query = query;
    return texts(fresh.handle(request).body);
  };

  auto vk = category("vk");
  auto vk_pva = id_of(subcategory("vk", "PVA"));
  // Four different kinds of write: a setting, an item move, a category switch and new stock. Each
  // must change at least one batched answer.
  const std::vector<std::pair<std::string, std::function<void()>>> writes = {
      {"exchange rate", [&] { settings.put(store::setting::kExchangeRate, 7.5); }},
      {"item moved",
       [&] {
         call("categories.moveVariantToSubcategory",
              Value::object({{"externalId", Value(11)}, {"targetSubcategoryId", Value(vk_pva)}}));
       }},
      {"category switched off", [&] { call("categories.upsertCategory", category_input(vk, false)); }},
      {"stock added",
       [&] {
         auto pool = service_.db().read([](store::Connection& c) {
           // Finds product 15's pool key so a credential can be added to that pool, which changes
           // stock.
           auto stmt = c.prepare("SELECT pool_key FROM products WHERE id = 15");
           stmt.step();
           return stmt.text(0);
         });
         catalogue.add_credentials(pool, {"buyer@mail.test----pw"});
       }},
  };
  auto before = served();
  // Before any write, the served answers already match the afresh ones.
  EXPECT_EQ(before, made_afresh());
  // A second request with no write in between gives the same answers.
  EXPECT_EQ(served(), before);  // a reused answer
  for (const auto& [name, write] : writes) {
    write();
    auto after = served();
    // After each write the served answers must equal the afresh ones and differ from the previous
    // round. An answer reused past a write would fail one of the two.
    EXPECT_EQ(after, made_afresh()) << name;
    EXPECT_NE(after, before) << name;
    // The next write is compared against this round's answers.
    before = after;
  }
}

// The console's AI help over HTTP, answered by the sandbox model.
TEST_F(CategoryTreeTest, PlansTiersFromASubcategorysItemsAndTranslatesNames) {
  // Moves items 4 and 5 into "AI accounts", which the expected set shows already holds item 10.
  auto ai_accounts = id_of(subcategory("other-accounts", "AI accounts"));
  for (int item : {4, 5})
    call("categories.moveVariantToSubcategory",
         Value::object({{"externalId", Value(item)}, {"targetSubcategoryId", Value(ai_accounts)}}));
  test::HttpClient client;
  // staff=false leaves out the authorization header, to get the 401 case.
  auto post = [&](const std::string& path, const json& body, bool staff = true) {
    std::vector<std::string> headers;
    if (staff) headers.push_back(service_.authorization());
    return client.post_json(service_.url(path), body, headers);
  };

  auto planned = post("/api/admin/categories/plan-structure", {{"subcategoryId", ai_accounts}});
  ASSERT_EQ(planned.status, 200) << planned.body;
  auto plan = json::parse(planned.body);
  std::set<std::int64_t> ids;
  for (const auto& group : plan["groups"]) {
    // Each group's count matches its ids and comes with sample titles. No id appears in two
    // groups.
    EXPECT_EQ(group["count"], group["externalIds"].size());
    EXPECT_FALSE(group["sampleTitles"].empty());
    for (const auto& id : group["externalIds"]) EXPECT_TRUE(ids.insert(id.get<std::int64_t>()).second);
  }
  // The groups together cover exactly the subcategory's items 4, 5 and 10.
  EXPECT_EQ(ids, (std::set<std::int64_t>{4, 5, 10}));

  // Emptied by the moves: nothing to plan, and the reason says so.
  auto empty = json::parse(post("/api/admin/categories/plan-structure",
                                {{"subcategoryId", id_of(subcategory("other-accounts", "Twitch"))}})
                               .body);
  EXPECT_TRUE(empty["groups"].empty());
  EXPECT_FALSE(empty["reason"].get<std::string>().empty());
  // An unknown subcategory gives 404, and a request without staff authorization gives 401.
  EXPECT_EQ(post("/api/admin/categories/plan-structure", {{"subcategoryId", 999999}}).status, 404);
  EXPECT_EQ(post("/api/admin/categories/plan-structure", {{"subcategoryId", ai_accounts}}, false).status,
            401);

  auto translated = post("/api/admin/translate", {{"text", "电报"}, {"target", "ja"}});
  ASSERT_EQ(translated.status, 200) << translated.body;
  // The sandbox model answers by prefixing the target language tag to the text.
  EXPECT_EQ(json::parse(translated.body)["translated"], "[JA] 电报");
  // An unsupported target language and whitespace-only text are both refused with 400.
  EXPECT_EQ(post("/api/admin/translate", {{"text", "电报"}, {"target", "fr"}}).status, 400);
  EXPECT_EQ(post("/api/admin/translate", {{"text", "  "}, {"target", "en"}}).status, 400);
}

// read_structure_plan finds the JSON inside a model's answer. It keeps only known item ids, keeps
// each id only in the first group naming it, and puts left-out items into the first group. It
// slugifies codes and suffixes duplicates. Worked case two: 99 is unknown and dropped, the
// repeated 1 stays in the first group, and the left-out 2 joins it, giving {1,2} and {3}. "Old
// Ones" becomes "old-ones".
TEST(StructurePlan, KeepsOnlyKnownItemsEachOnceAndLosesNone) {
  const std::vector<catalogue::SubcategoryItem> items = {{1, "Aged 2015"}, {2, "Aged 2019"}, {3, "Fresh"}};
  struct Case {
    const char* what;
    const char* answer;
    std::vector<std::vector<std::int64_t>> groups;  // empty: no usable plan
    std::vector<std::string> codes;
  };
  // Fewer than two groups, or groups left empty after unknown ids are removed, yield no usable
  // plan.
  const Case cases[] = {
      {"a clean plan",
       R"({"groups":[{"code":"aged","externalIds":[1,2]},{"code":"fresh","externalIds":[3]}]})",
       {{1, 2}, {3}},
       {"aged", "fresh"}},
      {"prose around the JSON, an unknown and a repeated id, a left-out item",
       R"(Sure! {"groups":[{"code":"Old Ones","externalIds":[1,99]},{"code":"new","externalIds":[1,3]}]} Done.)",
       {{1, 2}, {3}},
       {"old-ones", "new"}},
      {"two groups with one code",
       R"({"groups":[{"code":"x","externalIds":[1]},{"code":"x","externalIds":[2,3]}]})",
       {{1}, {2, 3}},
       {"x", "x-2"}},
      {"one group", R"({"groups":[{"code":"all","externalIds":[1,2,3]}],"reason":"no split"})", {}, {}},
      {"groups of unknown items only",
       R"({"groups":[{"code":"a","externalIds":[7]},{"code":"b","externalIds":[8]}]})",
       {},
       {}},
      {"no JSON at all", "I cannot help with that.", {}, {}},
  };
  for (const Case& c : cases) {
    // Names the case in any failure inside this iteration.
    SCOPED_TRACE(c.what);
    auto plan = catalogue::read_structure_plan(c.answer, items);
    // The group count is asserted first, so the per-group loop never indexes past the expected
    // lists.
    ASSERT_EQ(plan.groups.size(), c.groups.size());
    for (std::size_t i = 0; i < plan.groups.size(); ++i) {
      EXPECT_EQ(plan.groups[i].external_ids, c.groups[i]);
      EXPECT_EQ(plan.groups[i].code, c.codes[i]);
    }
  }
}

}  // namespace
}  // namespace morvik
