// The staff side of the support desk over the real service: replies and
// closing as the buyer sees them, FAQs, the knowledge base, and the staff
// chat channels against their sandbox counterparts.
#include <gtest/gtest.h>

#include <thread>

#include "ai/ai_store.hpp"
#include "harness/http_client.hpp"
#include "harness/service_under_test.hpp"
#include "harness/temp_dir.hpp"
#include "store/schema.hpp"
#include "store/stores.hpp"
#include "support/knowledge_base.hpp"
#include "util/url_codec.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using structured::Value;

// Drives the staff side of the support desk against a running service from ServiceUnderTest,
// signed in as staff when the fixture is built. Procedures are called through data, call and
// refusal, which give the procedure's data, its raw answer, or its error message. Plain HTTP
// endpoints go through staff_fetch, which adds the staff authorization header. What the buyer sees
// is checked by polling the same session, and outbound chat messages by draining the channel queue
// and reading the sandbox's record of sends. kPng is a small body the upload endpoints accept as
// an image/png upload.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

class SupportDeskStaff : public ::testing::Test {
 protected:
  // Every test here acts as staff; the unauthorized cases call http_ directly, which sends no
  // authorization header.
  SupportDeskStaff() { sut_.sign_in_staff("desk@example.com"); }

  json data(const std::string& path, const json& input, bool mutation = true) {
    json answer = call(path, input, mutation);
    // A missing data member is reported without stopping the test, and null is returned so later
    // checks fail on their own values.
    EXPECT_TRUE(answer.contains("data")) << path << ": " << answer.dump();
    return answer.value("data", json());
  }
  json call(const std::string& path, const json& input, bool mutation = true) {
    // mutation false sends the call as a query; the helpers default to mutation.
    return mutation ? sut_.mutation(path, Value(input)) : sut_.query(path, Value(input));
  }
  // The refusal's message, or "" when the call went through.
  std::string refusal(const std::string& path, const json& input) {
    json answer = call(path, input);
    // A missing or non-object error counts as success; an error without a message yields "?", so a
    // comparison with "" still sees the refusal.
    if (!answer.contains("error") || !answer["error"].is_object()) return "";
    return answer["error"].value("message", "?");
  }
  json poll(const std::string& id) {
    return data("customerService.poll", {{"sessionId", id}, {"sinceId", 0}}, false);
  }
  std::string new_chat() {
    // Opens a buyer chat whose page path is /p/1, which the staff session list later reports back
    // as page_context.
    return data("customerService.ensureSession",
                {{"locale", "en"}, {"pageContext", {{"path", "/p/1"}}}})["sessionId"];
  }
  test::Reply staff_fetch(const std::string& method, const std::string& path, std::string body = "",
                          const std::string& type = "application/json") {
    return http_.fetch(sut_.url(path),
                       {method, std::move(body), {sut_.authorization(), "Content-Type: " + type}});
  }
  json sent(const std::string& platform) {
    // Drains queued channel messages first so the sandbox has received every send before its list
    // is read; the tests read element 0 as the newest send.
    sut_.service().chat_channels().drain();
    return http_.get(sut_.url("/api/sandbox/chat/sent?platform=" + platform)).json();
  }

  test::ServiceUnderTest sut_;
  test::HttpClient http_;
};

TEST_F(SupportDeskStaff, AHandOverWaitsForStaffWhoseReplyAndPictureReachTheBuyerUntilClosed) {
  std::string id = new_chat();
  // A hand-over puts the chat in the waiting_human list that staff see.
  data("customerService.handoff", {{"sessionId", id}});
  auto waiting =
      data("customerService.adminListSessions", {{"status", "waiting_human"}, {"limit", 50}}, false);
  ASSERT_EQ(waiting["items"].size(), 1u);
  EXPECT_EQ(waiting["items"][0]["session_id"], id);
  EXPECT_EQ(waiting["items"][0]["page_context"]["path"], "/p/1");

  // The padded name is stored trimmed, and later agent messages carry it as agentName.
  data("customerService.setAgentName", {{"name", "  Mia  "}});
  EXPECT_EQ(data("customerService.getAgentName", json::object(), false)["name"], "Mia");

  // Staff upload through the admin endpoint; the returned url is then fetched without
  // authorization and must serve the same bytes.
  auto uploaded = staff_fetch("POST", "/api/admin/images/upload?filename=a.png", kPng, "image/png");
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  std::string picture = uploaded.json()["url"];
  data("customerService.adminReply", {{"sessionId", id}, {"content", "Hello [微笑]"}, {"imageUrl", picture}});

  auto buyer = poll(id);
  // A staff reply moves the chat from waiting_human to human.
  EXPECT_EQ(buyer["status"], "human");
  auto last = buyer["messages"].back();
  EXPECT_EQ(last["role"], "agent");
  EXPECT_EQ(last["content"], "Hello [微笑]");
  EXPECT_EQ(last["agentName"], "Mia");
  EXPECT_EQ(last["imageUrl"], picture);
  EXPECT_EQ(http_.get(sut_.url(picture)).body, kPng);

  auto detail = data("customerService.adminGetSession", {{"sessionId", id}}, false);
  EXPECT_EQ(detail["session"]["status"], "human");
  // Staff see exactly as many messages as the buyer does.
  EXPECT_EQ(detail["messages"].size(), buyer["messages"].size());

  // Closing appends a system message; the message count is kept to prove the refused calls below
  // store nothing.
  data("customerService.adminCloseSession", {{"sessionId", id}});
  buyer = poll(id);
  EXPECT_EQ(buyer["status"], "closed");
  EXPECT_EQ(buyer["messages"].back()["role"], "system");
  std::size_t count = buyer["messages"].size();

  // Refused, and nothing is stored.
  EXPECT_NE(refusal("customerService.adminReply", {{"sessionId", id}, {"content", "late"}}), "");
  EXPECT_NE(refusal("customerService.adminCloseSession", {{"sessionId", id}}), "");
  EXPECT_EQ(poll(id)["messages"].size(), count);
}

TEST_F(SupportDeskStaff, BadRepliesAndPicturesAreRefusedWithAReason) {
  std::string id = new_chat();
  std::string other = new_chat();
  // A picture uploaded by the buyer of another chat, offered below as if it belonged to this one.
  auto theirs = http_.post(sut_.url("/api/support/upload?sessionId=" + other), kPng, "image/png");
  ASSERT_EQ(theirs.status, 200);
  // Each case is an adminReply that must be refused: a 32-character id no chat has, blank content,
  // another session's picture, and a url outside the service.
  struct Case {
    const char* name;
    json input;
  } cases[] = {
      {"unknown chat", {{"sessionId", std::string(32, 'a')}, {"content", "hi"}}},
      {"empty", {{"sessionId", id}, {"content", "   "}}},
      {"another chat's picture", {{"sessionId", id}, {"imageUrl", theirs.json()["url"]}}},
      {"a picture from elsewhere", {{"sessionId", id}, {"imageUrl", "https://example.com/x.png"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(refusal("customerService.adminReply", c.input), "");
  }
  // None of the refused replies reached the conversation.
  EXPECT_TRUE(poll(id)["messages"].empty());

  // A body declared as text gets 415 from the image upload.
  EXPECT_EQ(staff_fetch("POST", "/api/admin/images/upload?filename=a.txt", "plain text", "text/plain").status,
            415);
  // A body of exactly 5 MiB (5 × 1024 × 1024 = 5,242,880 bytes) that starts with kPng is accepted
  // and one more byte gets 413, so the size limit is inclusive.
  std::string five_mb = kPng + std::string(5 * 1024 * 1024 - kPng.size(), 'x');
  EXPECT_EQ(staff_fetch("POST", "/api/admin/images/upload?filename=big.png", five_mb, "image/png").status,
            200);
  EXPECT_EQ(
      staff_fetch("POST", "/api/admin/images/upload?filename=big.png", five_mb + "x", "image/png").status,
      413);
  // Staff only.
  EXPECT_EQ(http_.post(sut_.url("/api/admin/images/upload?filename=a.png"), kPng, "image/png").status, 401);
}

TEST_F(SupportDeskStaff, FaqsNeedChineseAndTheRecommendedImportUpdatesAndDeduplicates) {
  // Both Chinese fields are required even when the English ones are filled; the refusal text must
  // match exactly.
  EXPECT_EQ(refusal("customerService.upsertFaq", {{"questionZh", ""},
                                                  {"answerZh", ""},
                                                  {"questionEn", "Q"},
                                                  {"answerEn", "A"},
                                                  {"sortOrder", 0},
                                                  {"enabled", true}}),
            "请先填写中文问题与答案");
  auto before = data("customerService.listFaqsAdmin", json::object(), false);
  // The recommended FAQs are already present at start, so before lists them all.
  ASSERT_FALSE(before.empty());
  // A copy of a recommended question, to be cleaned up by the import.
  data("customerService.upsertFaq", {{"category", "支付"},
                                     {"questionZh", before[0]["question_zh"]},
                                     {"answerZh", "old"},
                                     {"sortOrder", 500},
                                     {"enabled", true}});
  // The import rewrites every recommended entry (updated equals their count), creates none because
  // all exist, and removes the one duplicate added above, so the list returns to its earlier size.
  auto counts = data("customerService.importRecommendedFaqs", json::object());
  EXPECT_EQ(counts, json({{"created", 0}, {"updated", before.size()}, {"removed", 1}}));
  EXPECT_EQ(data("customerService.listFaqsAdmin", json::object(), false).size(), before.size());

  // After this FAQ is removed, a second removal and an update by the same id are both refused.
  std::int64_t id = data("customerService.upsertFaq", {{"category", "其他"},
                                                       {"questionZh", "新问题"},
                                                       {"answerZh", "新答案"},
                                                       {"sortOrder", 1},
                                                       {"enabled", false}})["id"];
  // removeFaq takes the bare id as its input, not an object.
  data("customerService.removeFaq", id);
  EXPECT_NE(refusal("customerService.removeFaq", id), "");
  EXPECT_NE(refusal("customerService.upsertFaq", {{"id", id}, {"questionZh", "q"}, {"answerZh", "a"}}), "");
}

TEST_F(SupportDeskStaff, TuningOutOfRangeStoresNothingAndARebuildIndexesBothLanguages) {
  // GET returns the tuning together with the index state; ready stays false until a rebuild.
  auto state = [&] { return staff_fetch("GET", "/api/admin/kb/rebuild").json(); };
  json initial = state();
  EXPECT_FALSE(initial["ready"]);
  // Each body breaks a rule: topK of 21, an unknown scope, and a minScore with a faq weight of 5,
  // at least one of them out of range; each gets 400.
  for (const json& bad : {json{{"scope", "curated"}, {"topK", 21}}, json{{"scope", "everything"}},
                          json{{"scope", "full"}, {"minScore", 0.5}, {"weights", {{"faq", 5}}}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(staff_fetch("PATCH", "/api/admin/kb/rebuild", bad.dump()).status, 400);
  }
  // A refused PATCH stores nothing, not even the valid fields that came with it.
  EXPECT_EQ(state(), initial);
  auto changed = staff_fetch("PATCH", "/api/admin/kb/rebuild",
                             json{{"scope", "full"}, {"topK", 3}, {"weights", {{"faq", 2}}}}.dump());
  // The PATCH answer holds exactly the fields sent.
  EXPECT_EQ(changed.json(), json({{"scope", "full"}, {"topK", 3}, {"weights", {{"faq", 2.0}}}}));

  auto rebuilt = staff_fetch("POST", "/api/admin/kb/rebuild").json();
  EXPECT_TRUE(rebuilt["ok"]);
  json after = state();
  EXPECT_TRUE(after["ready"]);
  // After a rebuild the index holds chunks in both languages, total equals the chunk count the
  // rebuild reported, and the new faq weight is kept.
  EXPECT_EQ(after["total"], rebuilt["chunks"]);
  EXPECT_GT(after["zh"].get<int>(), 0);
  EXPECT_GT(after["en"].get<int>(), 0);
  EXPECT_EQ(after["weights"]["faq"], 2.0);
}

TEST_F(SupportDeskStaff, TheIndexIsEmbeddedByTheGatewaysModelAndAFailedRebuildKeepsTheOldOne) {
  // Counts ai_usage rows logged for kb_embedding calls to the sandbox embedding model with the
  // given status.
  auto calls = [&](int status) {
    return sut_.db().read([&](store::Connection& c) {
      auto stmt = c.prepare(
          "SELECT count(*) FROM ai_usage WHERE source = 'kb_embedding' AND model = 'sandbox-embed' AND "
          "status = "
          "?1");
      stmt.bind(1, status);
      stmt.step();
      return stmt.integer(0);
    });
  };
  ASSERT_TRUE(staff_fetch("POST", "/api/admin/kb/rebuild").json()["ok"]);
  EXPECT_GE(calls(ai::usage_status::success), 1);
  const json built = staff_fetch("GET", "/api/admin/kb/rebuild").json();

  // Tells the sandbox control to make calls to the embedding model fail, with a fail count of 10.
  http_.post_json(sut_.url("/sandbox/ai/control"), {{"model", "sandbox-embed"}, {"fail", 10}});
  auto failed = staff_fetch("POST", "/api/admin/kb/rebuild");
  // The failed rebuild answers 502 and the GET state equals the one after the good build, so the
  // earlier index is kept.
  EXPECT_EQ(failed.status, 502);
  EXPECT_FALSE(failed.json()["ok"]);
  EXPECT_EQ(staff_fetch("GET", "/api/admin/kb/rebuild").json(), built);
  EXPECT_GE(calls(ai::usage_status::error), 1);
}

TEST_F(SupportDeskStaff, ChannelsKeepSecretsToThemselvesAndReportEachSend) {
  // Sets both channels at once; an empty systemChatId and an empty lark appId are kept as given.
  json config =
      data("settings.setSupportIntegrationConfig", {{"telegram",
                                                     {{"botToken", "123:secret-token-abcd"},
                                                      {"supportChatId", "-100"},
                                                      {"systemChatId", ""},
                                                      {"orderChatId", "-300"},
                                                      {"webhookSecret", "hook-wxyz"}}},
                                                    {"lark", {{"appId", ""}, {"appSecret", "lark-secret"}}}});
  // Secrets come back as their last four characters only, and no longer part of the token appears
  // anywhere in the answer.
  EXPECT_EQ(config["telegram"]["botToken"], "abcd");
  EXPECT_EQ(config["telegram"]["webhookSecret"], "wxyz");
  EXPECT_TRUE(config["telegram"]["configured"]);
  // lark needs an app id to count as configured; a secret alone is not enough.
  EXPECT_FALSE(config["lark"]["configured"]);  // no app id
  EXPECT_EQ(config.dump().find("secret-token"), std::string::npos);

  auto test = staff_fetch("POST", "/api/admin/support-im-test").json();
  EXPECT_EQ(test["telegram"]["configured"], true);
  EXPECT_EQ(test["telegram"]["ok"], true) << test.dump();
  // With no system chat id the test message goes to the support chat, so the target reads support
  // and the sandbox saw chat -100.
  EXPECT_EQ(test["telegram"]["target"], "support");  // no system chat
  EXPECT_EQ(test["lark"]["configured"], false);
  EXPECT_EQ(sent("telegram")[0]["chatId"], "-100");

  // A blank secret keeps the stored one; a refused token is reported with its code.
  data("settings.setSupportIntegrationConfig",
       {{"telegram", {{"botToken", ""}, {"supportChatId", "-100"}, {"systemChatId", "-200"}}},
        {"lark", json::object()}});
  // Makes the sandbox refuse telegram sends: the test then reports code 401 with its detail, and
  // targets the system chat now that one is set.
  http_.post_json(sut_.url("/api/sandbox/chat/control"), {{"platform", "telegram"}, {"refuse", true}});
  test = staff_fetch("POST", "/api/admin/support-im-test").json();
  EXPECT_EQ(test["telegram"]["ok"], false);
  EXPECT_EQ(test["telegram"]["code"], 401);
  EXPECT_EQ(test["telegram"]["detail"], "Unauthorized");
  EXPECT_EQ(test["telegram"]["target"], "system");
  // Turned back off so the hand-over notice below is delivered.
  http_.post_json(sut_.url("/api/sandbox/chat/control"), {{"platform", "telegram"}, {"refuse", false}});

  // A hand-over request reaches the support chat.
  std::string id = new_chat();
  data("customerService.handoff", {{"sessionId", id}});
  auto last = sent("telegram")[0];
  EXPECT_EQ(last["chatId"], "-100");
  // The hand-over notice to the support chat contains the session id.
  EXPECT_NE(last["text"].get<std::string>().find(id), std::string::npos);
}

TEST_F(SupportDeskStaff, WebhooksAreAdmittedOnlyWithTheStoredSecret) {
  // Posts an empty JSON body, adding the secret header only when a secret is given, and returns
  // the status.
  auto telegram = [&](const std::string& secret) {
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!secret.empty()) headers.push_back("X-Telegram-Bot-Api-Secret-Token: " + secret);
    return http_.fetch(sut_.url("/api/telegram/webhook"), {"POST", "{}", headers}).status;
  };
  // Before any secret is stored every call is refused, whatever header it carries.
  EXPECT_EQ(telegram("anything"), 401);  // none stored yet
  data("settings.setSupportIntegrationConfig",
       {{"telegram", {{"webhookSecret", "hook-secret"}}}, {"lark", {{"verificationToken", "lark-token"}}}});
  EXPECT_EQ(telegram(""), 401);
  // Differs from the stored secret only in letter case, and is still refused: the match is exact.
  EXPECT_EQ(telegram("hook-secreT"), 401);
  EXPECT_EQ(telegram("hook-secret"), 200);

  // The lark token is read from the body: top-level token for url_verification, header.token for
  // schema 2.0 events; a verified challenge is echoed back.
  auto lark = [&](const json& body) { return http_.post_json(sut_.url("/api/lark/webhook"), body); };
  EXPECT_EQ(lark({{"type", "url_verification"}, {"token", "wrong"}, {"challenge", "c1"}}).status, 401);
  auto ok = lark({{"type", "url_verification"}, {"token", "lark-token"}, {"challenge", "c1"}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.json()["challenge"], "c1");
  EXPECT_EQ(lark({{"schema", "2.0"}, {"header", {{"token", "lark-token"}}}}).status, 200);
}

// ----------------------------------------------------- ranking, in place ----

TEST(KnowledgeBase, RanksByWeightedSimilarityWithinTheFloorAndTopK) {
  // Builds the knowledge base straight on a fresh database, without the service.
  test::TempDir dir;
  store::Database db(dir.file(), store::migrations());
  store::Stores stores(db);
  // Each FAQ gets the same text in both languages.
  auto faq = [&](const char* q, const char* a) {
    store::SupportFaqRecord f;
    f.question_zh = q;
    f.answer_zh = a;
    f.question_en = q;
    f.answer_en = a;
    stores.support.add_faq(f);
  };
  faq("How do I pay with crypto USDT", "Choose crypto at checkout and send USDT");
  faq("How long does delivery take", "Delivery is automatic within minutes");
  faq("Can I get a refund", "Undelivered orders are refunded in full");
  support::KnowledgeBase kb(db, stores.settings);
  // Before the first rebuild search returns nothing.
  EXPECT_TRUE(kb.search("refund", "en").empty());  // not built yet
  // The three FAQs give the six chunks that rebuild reports.
  EXPECT_EQ(kb.rebuild(), 6);

  auto hits = kb.search("pay with USDT crypto", "en");
  ASSERT_FALSE(hits.empty());
  EXPECT_NE(hits[0].chunk.text.find("USDT"), std::string::npos);
  // Hits come sorted by score, highest first.
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i - 1].score, hits[i].score);

  support::KbTuning tuning = kb.tuning();
  // top_k of 1 caps the result at one hit even when several chunks match.
  tuning.top_k = 1;
  kb.set_tuning(tuning);
  EXPECT_EQ(kb.search("delivery refund", "en").size(), 1u);
  // A floor of 0.99 leaves no hit for this query.
  tuning.min_score = 0.99;
  kb.set_tuning(tuning);
  EXPECT_TRUE(kb.search("delivery", "en").empty());
  tuning.min_score = 0;
  tuning.top_k = 20;
  // With weight 3 on faq, a faq chunk scores its similarity times three: a similarity of 0.4
  // scores 1.2.
  tuning.weights["faq"] = 3;
  kb.set_tuning(tuning);
  auto weighted = kb.search("delivery", "en");
  ASSERT_FALSE(weighted.empty());
  EXPECT_DOUBLE_EQ(weighted[0].score, weighted[0].similarity * 3);
  // Disabled tuning makes search return nothing even though the index is built.
  tuning.enabled = false;
  kb.set_tuning(tuning);
  EXPECT_TRUE(kb.search("delivery", "en").empty());
}

}  // namespace
}  // namespace morvik
