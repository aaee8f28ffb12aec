// The support chat: the desk on a real SQLite file with its clock moved by
// hand (proving who a buyer is), and the real service over HTTP (the reply
// stream, uploads, session isolation, the agent's side).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <thread>

#include "accounts/account_service.hpp"
#include "channel/payload_transformer.hpp"
#include "harness/http_client.hpp"
#include "harness/service_under_test.hpp"
#include "harness/temp_dir.hpp"
#include "http/http_server.hpp"
#include "mail/mail_transport.hpp"
#include "rpc/rpc_error.hpp"
#include "service/service.hpp"
#include "shop/refusal.hpp"
#include "store/schema.hpp"
#include "store/settings_store.hpp"
#include "store/stores.hpp"
#include "support/chat_images.hpp"
#include "support/demo_faqs.hpp"
#include "support/support_desk.hpp"
#include "transport/refusals.hpp"
#include "util/url_codec.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using rpc::ErrorCode;
using structured::Value;
using support::SupportDesk;

using test::TempDir;

// Tests the buyer-facing support chat in two layers. SupportDeskTest builds a SupportDesk directly
// on a temporary database with a hand-driven clock, orders seeded through place_order, and a mail
// outbox from which the tests read mailed codes. SupportService starts the whole service and talks
// to it through procedure calls and HTTP, cutting the streamed reply into events with EventReader.
// place_order inserts a paid, delivered order whose credentials string is the text the tests
// search assistant replies for, to tell which orders a chat was shown.
void place_order(store::Database& db, const std::string& order_id, const std::string& email,
                 const std::string& credentials) {
  store::Order order;
  order.order_id = order_id;
  order.product_id = 1;
  order.title = "Telegram 账号";
  order.title_en = "Telegram account";
  order.quantity = 1;
  order.email = email;
  order.locale = shop::Locale::zh;
  order.currency = "USD";
  order.unit_price_cents = order.total_cents = 150;
  order.payment = shop::PaymentMethod::crypto;
  order.sourcing_mode = "pool";
  order.status = store::order_status::paid;
  order.credentials = credentials;
  order.fulfill_status = "delivered";
  // Uses the real clock, not the desk's hand-set one; the order expires an hour later (3,600,000
  // ms).
  order.created_at = store::now_ms();
  order.expires_at = order.created_at + 3'600'000;
  // OrdersStore::insert takes a Connection, so it runs inside a write transaction.
  db.write([&](store::Connection& c) { store::OrdersStore::insert(c, order); });
}

// ------------------------------------------------------- the desk itself ----

class SupportDeskTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_, db_, stores_, mail_, accounts_ and now_ all
  // exist before desk_, whose token lookup captures accounts_.
  SupportDeskTest()
      : db_(dir_.file(), store::migrations()),
        stores_(db_),
        mail_(stores_.mail),
        accounts_(db_, stores_.accounts, stores_.settings, mail_, {}),
        desk_(SupportDesk::Parts{stores_.support, mail_,
                                 [this](const std::string& token) -> std::optional<std::string> {
                                   // A token resolves to its account's email; an unknown token
                                   // gives nullopt, leaving the chat with nothing proven.
                                   auto customer = accounts_.customer_by_token(token);
                                   return customer ? std::optional(customer->email) : std::nullopt;
                                 },
                                 support::make_store_customer_orders(stores_.orders),
                                 support::make_local_assistant(std::chrono::milliseconds(0))}) {
    // The desk reads time only from now_, which advance moves, so code lifetimes and resend
    // windows are crossed without waiting.
    desk_.set_clock([this] { return now_.load(); });
    // Two orders share one address and the third belongs to another; the credentials strings are
    // what replies are searched for.
    place_order(db_, "A-100", "ann@example.com", "ann-login----ann-pass");
    place_order(db_, "A-101", "ann@example.com", "ann-second----pass2");
    place_order(db_, "B-200", "bob@example.com", "bob-login----bob-pass");
  }

  // A new chat; its id.
  std::string session(std::optional<std::string> email, std::optional<std::string> token = std::nullopt) {
    support::ChatRequest request;
    request.email = std::move(email);
    request.login_token = std::move(token);
    // Only the chat id is returned; the rest of ensure_chat's result is dropped.
    return desk_.ensure_chat(request).chat.id;
  }

  // The code from the newest mail to the address.
  std::string mailed_code(const std::string& email) {
    // sent_to lists newest first, so the front mail holds the latest code.
    auto mails = stores_.mail.sent_to(email);
    std::smatch match;
    // Takes the first standalone six-digit run in the text; an empty string means no mail or no
    // code.
    if (mails.empty() || !std::regex_search(mails.front().text, match, std::regex(R"(\b\d{6}\b)"))) return "";
    return match.str();
  }

  template <class F>
  ErrorCode failure(F&& action) {
    try {
      action();
    } catch (const shop::Refusal& e) {
      return transport::rpc_error(e).code();
    }
    ADD_FAILURE() << "succeeded";
    return ErrorCode::InternalServerError;
  }

  struct Answer {
    std::string text;
    support::AssistantOutcome outcome;
  };
  // Sends the question, then runs the prepared reply, joining every streamed piece into text and
  // keeping the outcome flags.
  Answer ask(const std::string& id, const std::string& question, const std::string& locale = "zh") {
    desk_.send_message(id, question, std::nullopt);
    Answer answer;
    answer.outcome =
        desk_.prepare_reply(id, locale)->run([&](std::string_view piece) { answer.text += piece; });
    return answer;
  }

  // Moves only the desk's clock; order times and account sessions keep the real one.
  void advance(std::int64_t ms) { now_ += ms; }

  TempDir dir_;
  store::Database db_;
  store::Stores stores_;
  mail::OutboxTransport mail_;
  accounts::AccountService accounts_;
  // Milliseconds since the epoch; the desk's whole notion of time.
  std::atomic<std::int64_t> now_{1'700'000'000'000};
  SupportDesk desk_;
};

TEST_F(SupportDeskTest, AnOrderNumberProvesOnlyAnOrderOfTheSessionsAddressAndShowsOnlyThatOrder) {
  // The claimed address differs in case from the one on the orders.
  std::string id = session("Ann@Example.com");
  // A claimed address alone reveals nothing, not even order numbers.
  Answer locked = ask(id, "我的卡密在哪里?");
  // A claimed address without proof asks for verification and reveals not even an order number.
  EXPECT_TRUE(locked.outcome.need_verify);
  EXPECT_EQ(locked.text.find("A-10"), std::string::npos) << locked.text;

  // An unknown number, another address's order, and the right number in lower case with a trailing
  // space are all refused.
  for (const char* wrong : {"A-999", "B-200", "a-100 "}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(failure([&] { desk_.verify_order_number(id, wrong); }), ErrorCode::BadRequest);
  }
  // The matching number proves this order only.
  desk_.verify_order_number(id, "A-100");
  Answer shown = ask(id, "我已完成身份验证,请帮我查看订单详情。");
  EXPECT_FALSE(shown.outcome.need_verify);
  // The proven order's credentials are shown.
  EXPECT_NE(shown.text.find("ann-login----ann-pass"), std::string::npos) << shown.text;
  // Knowing one number is not knowing the mailbox: the address's other orders stay hidden.
  EXPECT_EQ(shown.text.find("ann-second"), std::string::npos) << shown.text;

  // Without an address there is nothing an order could be checked against.
  std::string anonymous = session(std::nullopt);
  // A chat with no address has nothing to check a number against, so even a real order is refused.
  EXPECT_EQ(failure([&] { desk_.verify_order_number(anonymous, "B-200"); }), ErrorCode::BadRequest);
  // The refusal above plus kOrderNumberAttempts - 1 more fill the allowance: with a limit of 5
  // that is 1 + 4 failures, so the sixth call gets TooManyRequests even for a real number.
  for (int i = 1; i < SupportDesk::kOrderNumberAttempts; ++i)
    failure([&] { desk_.verify_order_number(anonymous, "x"); });
  EXPECT_EQ(failure([&] { desk_.verify_order_number(anonymous, "B-200"); }), ErrorCode::TooManyRequests);
}

TEST_F(SupportDeskTest, MailedCodesWorkOnceWithinTenMinutesAndFewAttempts) {
  std::string id = session("ann@example.com");
  // request_email_code returns the address it mailed to.
  EXPECT_EQ(desk_.request_email_code(id), "ann@example.com");
  std::string code = mailed_code("ann@example.com");
  ASSERT_EQ(code.size(), 6u);
  // Picks a code sure to differ from the real one.
  std::string wrong = code == "000000" ? "000001" : "000000";

  // Expired.
  advance(SupportDesk::kCodeLifetimeMs);
  // Exactly kCodeLifetimeMs after sending the code is refused, so it holds only strictly before
  // that.
  EXPECT_EQ(failure([&] { desk_.verify_code(id, code); }), ErrorCode::BadRequest);

  // Too many wrong attempts end the code.
  advance(SupportDesk::kCodeResendMs);
  desk_.request_email_code(id);
  code = mailed_code("ann@example.com");
  // Each of kCodeAttempts wrong guesses is refused, never guessing the real code; after them the
  // real code is refused too.
  for (int i = 0; i < SupportDesk::kCodeAttempts; ++i)
    EXPECT_EQ(failure([&] { desk_.verify_code(id, wrong == code ? "999999" : wrong); }),
              ErrorCode::BadRequest);
  EXPECT_EQ(failure([&] { desk_.verify_code(id, code); }), ErrorCode::BadRequest);

  // A code asked for again within a minute is not sent twice.
  advance(SupportDesk::kCodeResendMs);
  // Two requests inside one resend window send one mail: three in all, one per window.
  desk_.request_email_code(id);
  desk_.request_email_code(id);
  EXPECT_EQ(stores_.mail.sent_to("ann@example.com").size(), 3u);
  code = mailed_code("ann@example.com");

  // Another session cannot use it; its own can, once.
  std::string other = session("ann@example.com");
  // A code belongs to the chat that asked for it; another chat on the same address is refused.
  EXPECT_EQ(failure([&] { desk_.verify_code(other, code); }), ErrorCode::BadRequest);
  desk_.verify_code(id, code);
  // A used code is spent.
  EXPECT_EQ(failure([&] { desk_.verify_code(id, code); }), ErrorCode::BadRequest);

  // A mailed code proves the whole address, so both of its orders appear and nothing of the other
  // address.
  Answer shown = ask(id, "show my orders", "en");
  EXPECT_NE(shown.text.find("ann-login----ann-pass"), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("ann-second----pass2"), std::string::npos) << shown.text;
  EXPECT_EQ(shown.text.find("bob"), std::string::npos) << shown.text;
  // Five digits can never match.
  EXPECT_EQ(failure([&] { desk_.verify_code(other, "12345"); }), ErrorCode::BadRequest);
  // A chat with no address has nowhere to mail, giving PreconditionFailed.
  EXPECT_EQ(failure([&] { desk_.request_email_code(session(std::nullopt)); }), ErrorCode::PreconditionFailed);
}

TEST_F(SupportDeskTest, OnlyTheAccountTokenProvesAnAddressAndAChangedClaimLosesEveryProof) {
  // Creates the account for the first address and a login token for it.
  std::int64_t customer = db_.write(
      [](store::Connection& c) { return store::AccountStore::ensure_customer(c, "ann@example.com"); });
  std::string token = accounts_.create_session(customer);

  // A token proves its own account's address, whatever address comes with it.
  std::string id = session("bob@example.com", token);
  // The chat claims the other address, but the token wins: the reply shows the token account's
  // orders and none of the claimed address.
  Answer mine = ask(id, "我的订单");
  EXPECT_NE(mine.text.find("ann-second----pass2"), std::string::npos) << mine.text;
  EXPECT_EQ(mine.text.find("bob-login"), std::string::npos) << mine.text;

  // The same session claiming another address (no token) sees nothing any more.
  support::ChatRequest claim;
  // Reopening the same chat with only a claimed address drops the token's proof.
  claim.chat_id = id;
  claim.email = "bob@example.com";
  desk_.ensure_chat(claim);
  Answer claimed = ask(id, "my order details", "en");
  EXPECT_TRUE(claimed.outcome.need_verify);
  EXPECT_EQ(claimed.text.find("login----"), std::string::npos) << claimed.text;

  // A code proof is for the address it was mailed to.
  desk_.request_email_code(id);
  // Proves the claimed address by code; switching the claim afterwards loses this proof too.
  desk_.verify_code(id, mailed_code("bob@example.com"));
  claim.email = "ann@example.com";
  desk_.ensure_chat(claim);
  EXPECT_TRUE(ask(id, "我的卡密").outcome.need_verify);

  // An invalid token is only a claim.
  std::string forged = session("ann@example.com", std::string(64, 'a'));
  // A 64-character token no account has counts as an unproven claim.
  EXPECT_TRUE(ask(forged, "我的卡密").outcome.need_verify);
}

TEST_F(SupportDeskTest, TheLocalAssistantAnswersFromTheQuestionsOrHandsOver) {
  // Seeds the demo FAQs, at least six in each language.
  support::seed_demo_faqs(stores_.support);
  auto faqs_zh = desk_.faqs("zh");
  auto faqs_en = desk_.faqs("en");
  ASSERT_GE(faqs_zh.size(), 6u);
  // Returns the answer of the first FAQ whose question contains the fragment, or "?" so a missing
  // FAQ shows as a mismatch.
  auto answer_to = [](const std::vector<support::FaqEntry>& faqs, std::string_view question_part) {
    for (const auto& faq : faqs)
      if (faq.question.find(question_part) != std::string::npos) return faq.answer;
    return std::string("?");
  };

  // Matched questions are worded differently from the FAQs; the last three must hand over, one of
  // them gibberish.
  struct Case {
    const char* locale;
    const char* question;
    std::string expected;  // the whole answer; empty: a hand-over
    bool handoff;
  } cases[] = {
      {"zh", "下单以后多久能发货", answer_to(faqs_zh, "多久发货"), false},
      {"zh", "你们支持支付宝付款吗?", answer_to(faqs_zh, "付款方式"), false},
      {"zh", "登录的时候一直提示密码错误", answer_to(faqs_zh, "密码错误"), false},
      {"en", "How long does delivery take?", answer_to(faqs_en, "delivered"), false},
      {"en", "Can I pay with USDT?", answer_to(faqs_en, "payment methods"), false},
      {"en", "is there any warranty on accounts", answer_to(faqs_en, "warranty"), false},
      {"zh", "转人工", "", true},
      {"en", "I want to talk to a human", "", true},
      {"en", "qwerty zxcvb", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    support::ChatRequest request;
    request.locale = c.locale;
    // A fresh chat per question, so each conversation holds exactly the question and its reply.
    std::string id = desk_.ensure_chat(request).chat.id;
    Answer answer = ask(id, c.question, c.locale);
    EXPECT_EQ(answer.outcome.handoff, c.handoff);
    EXPECT_FALSE(answer.outcome.need_verify);
    if (!c.handoff) {
      EXPECT_EQ(answer.text, c.expected);
    }
    // The finished reply is part of the conversation.
    auto messages = desk_.poll(id).messages;
    // Two messages: the question and the stored assistant reply, whose content equals the streamed
    // text.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].role, "assistant");
    EXPECT_EQ(messages[1].content, answer.text);
  }

  // Without a known address the assistant asks for it, and takes it from the chat.
  std::string id = session(std::nullopt);
  // With no address the reply asks for one rather than for proof, so need_verify stays false.
  Answer ask_mail = ask(id, "我的订单还没发货");
  EXPECT_FALSE(ask_mail.outcome.need_verify);
  EXPECT_NE(ask_mail.text.find("邮箱"), std::string::npos);
  // An address typed in the chat becomes the chat's claim, so the next reply asks for proof.
  EXPECT_TRUE(ask(id, "我的邮箱是 Ann@Example.com").outcome.need_verify);
  // The order-number proof then succeeds for an order of that address; it would throw if no
  // address had been taken.
  desk_.verify_order_number(id, "A-101");
}

// ------------------------------------------------------- over real HTTP ----

using test::Reply;

struct Event {
  std::string name;
  json data;
};

// Cuts a reply stream into events as its pieces arrive.
class EventReader {
 public:
  // Called for each complete event as soon as it is cut, while the stream is still arriving.
  std::function<void(const Event&)> on_event;
  std::vector<Event> events;

  // Appends the piece and cuts off every block ended by a blank line; a partial block waits in
  // buffer_, so an event split across pieces is still read whole.
  void push(std::string_view piece) {
    buffer_ += piece;
    for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos;) {
      std::string block = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      Event event;
      for (std::size_t at = 0; at < block.size();) {
        // The last line of a block has no newline, so eol falls back to the block's end.
        std::size_t eol = std::min(block.find('\n', at), block.size());
        std::string line = block.substr(at, eol - at);
        // Only event: and data: lines count; 7 and 6 are the lengths of those prefixes, and data
        // is parsed as JSON.
        if (line.rfind("event: ", 0) == 0) event.name = line.substr(7);
        if (line.rfind("data: ", 0) == 0) event.data = json::parse(line.substr(6));
        at = eol + 1;
      }
      events.push_back(event);
      if (on_event) on_event(event);
    }
  }
  // Text not yet ended by a blank line; empty after a well-formed stream.
  std::string rest() const { return buffer_; }

 private:
  std::string buffer_;
};

// Writes one piece, then waits until the buyer's side has read it before the
// next: a reply held back anywhere on the way would never get past the first.
class LockstepAssistant : public support::Assistant {
 public:
  // Set by the test once the reader has parsed the first delta.
  std::promise<void> first_read;
  support::AssistantOutcome answer(const support::AssistantRequest&,
                                   const std::function<void(std::string_view)>& emit) override {
    emit("first ");
    // Waits up to 20 seconds; on a timeout the second piece differs, so the check on events[1]
    // fails instead of the test hanging.
    bool read = first_read.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    emit(read ? "second" : "never read");
    // Both flags set, so the stream must carry a handoff event and done must report needVerify.
    return {.need_verify = true, .handoff = true};
  }
};

class SupportService : public ::testing::Test {
 protected:
  // Each test starts the service itself so it can choose the assistant; passing nullptr clears
  // config.assistant.
  void start(std::shared_ptr<support::Assistant> assistant =
                 support::make_local_assistant(std::chrono::milliseconds(0))) {
    service::ServiceConfig config = test::ServiceUnderTest::sandbox();
    config.assistant = std::move(assistant);
    service_.emplace(std::move(config));
    // base_ prefixes every HTTP path the helpers build.
    base_ = service_->base();
  }

  // A procedure as the front end calls it: {"data": ...} or {"error": ...}.
  json rpc(const std::string& path, const json& input, bool mutation = true) {
    return mutation ? service_->mutation(path, Value(input)) : service_->query(path, Value(input));
  }
  json data(const std::string& path, const json& input, bool mutation = true) {
    json answer = rpc(path, input, mutation);
    EXPECT_TRUE(answer.contains("data")) << path << ": " << answer.dump();
    return answer.value("data", json());
  }
  json poll(const std::string& id) {
    return data("customerService.poll", {{"sessionId", id}, {"sinceId", 0}}, false);
  }
  std::string new_session(const std::string& locale = "en") {
    return data("customerService.ensureSession",
                {{"locale", locale}, {"pageContext", {{"path", "/"}}}})["sessionId"];
  }
  Reply fetch(const std::string& url) { return http_.get(url); }
  Reply post(const std::string& path, const json& body) { return http_.post_json(base_ + path, body); }
  // The session id is percent-encoded into the query, so ids such as "../" reach the server as
  // given.
  Reply upload(const std::string& id, const std::string& type, const std::string& bytes) {
    return http_.post(base_ + "/api/support/upload?sessionId=" + url::encode_component(id), bytes, type);
  }
  // Feeds each received piece to the reader as it arrives and returns all events the reader holds,
  // including any gathered before this call.
  std::vector<Event> stream_reply(const std::string& id, EventReader& reader, Reply* reply = nullptr) {
    Reply r =
        http_.fetch(base_ + "/api/support/reply", {"POST",
                                                   json{{"sessionId", id}, {"locale", "en"}}.dump(),
                                                   {"Content-Type: application/json"},
                                                   false,
                                                   [&](std::string_view piece) { reader.push(piece); }});
    if (reply) *reply = r;
    return reader.events;
  }

  std::optional<test::ServiceUnderTest> service_;
  std::string base_;
  test::HttpClient http_;
};

TEST_F(SupportService, TheReplyStreamsEventByEventEndsWithDoneAndIsKept) {
  auto assistant = std::make_shared<LockstepAssistant>();
  start(assistant);
  std::string id = new_session();
  // The message is stored and the chat stays with the assistant; the reply comes only from the
  // stream call.
  EXPECT_EQ(data("customerService.sendMessage", {{"sessionId", id}, {"content", "hello?"}})["status"], "ai");

  EventReader reader;
  // Releases the assistant only after the client has parsed the first delta, proving it was sent
  // before the assistant went on.
  reader.on_event = [&](const Event& event) {
    if (event.name == "delta" && event.data["text"] == "first ") assistant->first_read.set_value();
  };
  Reply reply;
  auto events = stream_reply(id, reader, &reply);
  EXPECT_EQ(reply.status, 200);
  // The reply is a server-sent event stream in chunked encoding.
  EXPECT_EQ(reply.content_type(), "text/event-stream; charset=utf-8");
  EXPECT_EQ(reply.header("transfer-encoding"), "chunked");
  EXPECT_EQ(reader.rest(), "");
  // Two deltas, then handoff, then done carrying needVerify from the outcome.
  ASSERT_EQ(events.size(), 4u) << reply.body;
  EXPECT_EQ(events[0].name, "delta");
  EXPECT_EQ(events[1].name, "delta");
  EXPECT_EQ(events[1].data, json({{"text", "second"}}));
  EXPECT_EQ(events[2].name, "handoff");
  EXPECT_EQ(events[3].name, "done");
  EXPECT_EQ(events[3].data, json({{"needVerify", true}}));

  // The streamed pieces are joined and stored as one assistant message.
  auto messages = poll(id)["messages"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_EQ(messages[1]["content"], "first second");

  // Answered already: a second request has nothing to say.
  EventReader again;
  // The question is answered, so a second stream emits only done, with needVerify false.
  auto second = stream_reply(id, again);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].name, "done");
  EXPECT_EQ(second[0].data, json({{"needVerify", false}}));
}

TEST_F(SupportService, AConversationFromQuestionToAgentAndBack) {
  start();
  std::string id = new_session();
  // Listed FAQs carry id, question and answer.
  auto faqs = data("customerService.listFaqs", {{"locale", "en"}}, false);
  ASSERT_GE(faqs.size(), 6u);
  EXPECT_TRUE(faqs[0].contains("id") && faqs[0].contains("question") && faqs[0].contains("answer"));

  data("customerService.sendMessage",
       {{"sessionId", id}, {"content", "Which payment methods do you accept?"}});
  EventReader reader;
  auto events = stream_reply(id, reader);
  std::string text;
  for (const auto& e : events)
    if (e.name == "delta") text += e.data["text"].get<std::string>();
  EXPECT_GT(events.size(), 3u);  // small pieces, not one block
  EXPECT_NE(text.find("WeChat Pay"), std::string::npos) << text;
  EXPECT_EQ(events.back().name, "done");

  // The buyer asks for a person; an agent answers and has read the question.
  data("customerService.handoff", {{"sessionId", id}});
  // After the hand-over the chat waits for staff.
  EXPECT_EQ(poll(id)["status"], "waiting_human");
  auto sent = data("customerService.sendMessage", {{"sessionId", id}, {"content", "Are you there?"}});
  // While waiting, messages are stored without returning the chat to the assistant, and an
  // assistant reply request gets 409.
  EXPECT_EQ(sent["status"], "waiting_human");
  EXPECT_EQ(post("/api/support/reply", {{"sessionId", id}, {"locale", "en"}}).status, 409);
  // The sandbox agent endpoint plays staff.
  auto agent = post("/api/sandbox/support/agent",
                    {{"sessionId", id}, {"content", "Hi, this is Mia [微笑]"}, {"agentName", "Mia"}});
  EXPECT_EQ(agent.status, 200) << agent.body;
  auto state = poll(id);
  EXPECT_EQ(state["status"], "human");
  auto messages = state["messages"];
  std::int64_t question_id = 0;
  for (const auto& m : messages)
    if (m["content"] == "Are you there?") question_id = m["id"];
  // An agent reply marks everything up to the buyer's latest question as read by the agent.
  EXPECT_EQ(state["agentReadUntilId"], question_id);
  EXPECT_EQ(messages.back()["role"], "agent");
  EXPECT_EQ(messages.back()["agentName"], "Mia");
  // createdAt is a UTC ISO 8601 time with milliseconds.
  EXPECT_TRUE(std::regex_match(messages.back()["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  // Message ids strictly increase in list order.
  std::int64_t previous = 0;
  for (const auto& m : messages) {
    EXPECT_GT(m["id"].get<std::int64_t>(), previous);
    previous = m["id"];
  }

  // Closed by staff, the next question goes to the assistant again.
  post("/api/sandbox/support/agent", {{"sessionId", id}, {"status", "closed"}});
  EXPECT_EQ(poll(id)["status"], "closed");
  // A closed chat goes back to the assistant when the buyer writes again.
  EXPECT_EQ(data("customerService.sendMessage", {{"sessionId", id}, {"content", "One more thing"}})["status"],
            "ai");
}

TEST_F(SupportService, TheServicesAssistantAsksTheSandboxModelAndFallsBackToItsOwnAnswers) {
  // No local assistant is given, so the reply comes from the sandbox model.
  start(nullptr);
  std::string expected;
  // Takes the expected answer from the FAQ whose question contains the phrase; the streamed reply
  // must equal it exactly.
  for (const auto& faq : data("customerService.listFaqs", {{"locale", "en"}}, false))
    if (faq["question"].get<std::string>().find("password is wrong") != std::string::npos)
      expected = faq["answer"].get<std::string>();
  ASSERT_FALSE(expected.empty());
  struct Heard {
    std::string text;
    bool handoff = false;
    std::size_t events = 0;
  };
  // Asks in a fresh session and returns the joined delta text, whether a handoff event came, and
  // the number of events; every stream must end with done.
  auto ask = [&](const std::string& question) {
    std::string id = new_session();
    data("customerService.sendMessage", {{"sessionId", id}, {"content", question}});
    EventReader reader;
    auto events = stream_reply(id, reader);
    Heard heard;
    heard.events = events.size();
    for (const auto& e : events) {
      if (e.name == "delta") heard.text += e.data["text"].get<std::string>();
      heard.handoff = heard.handoff || e.name == "handoff";
    }
    EXPECT_EQ(events.back().name, "done");
    return heard;
  };
  const std::string question = "The account says my password is wrong, what can I do?";

  Heard modelled = ask(question);
  EXPECT_EQ(modelled.text, expected);
  EXPECT_FALSE(modelled.handoff);
  EXPECT_GT(modelled.events, 4u);  // streamed through, piece by piece
  // One usage row is logged for the support call, with the question as its task.
  auto usage = service_->service().ai().store().recent_usage(10);
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].source, "support");
  EXPECT_EQ(usage[0].status, ai::usage_status::success);
  EXPECT_EQ(usage[0].task, question);
  EXPECT_GT(usage[0].output_tokens, 0);

  // Nothing in the knowledge answers it: the model says so and a person takes over.
  Heard unknown = ask("qwerty zxcvb");
  EXPECT_TRUE(unknown.handoff) << unknown.text;

  // Every provider failing, the local assistant answers the same question.
  EXPECT_EQ(post("/sandbox/ai/control", json{{"fail", 2}}).status, 200);
  EXPECT_EQ(ask(question).text, expected);
  usage = service_->service().ai().store().recent_usage(10);
  // Four rows, newest first: two errors from different providers for the last question, then the
  // unknown question's call and the first success.
  ASSERT_EQ(usage.size(), 4u);
  EXPECT_EQ(usage[0].status, ai::usage_status::error);
  EXPECT_EQ(usage[1].status, ai::usage_status::error);
  EXPECT_NE(usage[0].provider_id, usage[1].provider_id);
}

TEST_F(SupportService, SessionsAreIsolatedAndUnknownOnesAreNotFound) {
  start();
  std::string a = new_session();
  std::string b = new_session();
  EXPECT_NE(a, b);
  // Session ids are 32 lowercase hex characters.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
  data("customerService.sendMessage", {{"sessionId", a}, {"content", "secret of a"}});
  std::string image = upload(a, "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels").json()["url"];

  // A fresh session starts with no messages.
  EXPECT_EQ(poll(b)["messages"], json::array());
  // Continuing b never shows a's conversation, and b cannot send a's picture.
  auto continued = data("customerService.ensureSession", {{"sessionId", b}, {"locale", "en"}});
  // Continuing b by its id keeps b and shows none of a's conversation.
  EXPECT_EQ(continued["sessionId"], b);
  EXPECT_EQ(continued["messages"], json::array());
  // b sending a's picture is refused as BAD_REQUEST, while a may send it with empty content.
  auto stolen = rpc("customerService.sendMessage", {{"sessionId", b}, {"content", ""}, {"imageUrl", image}});
  EXPECT_EQ(stolen["error"]["data"]["code"], "BAD_REQUEST") << stolen.dump();
  EXPECT_EQ(
      data("customerService.sendMessage", {{"sessionId", a}, {"content", ""}, {"imageUrl", image}})["status"],
      "ai");
  EventReader reader;
  // A reply stream for b, which has no question, adds no message.
  stream_reply(b, reader);
  EXPECT_EQ(poll(b)["messages"], json::array());

  // A well-formed unknown id, a path built on a real id, and a short id all give NOT_FOUND with
  // the same message, and uploads to them 404.
  for (const std::string& unknown : {std::string(32, '0'), std::string("../") + a, std::string("x")}) {
    SCOPED_TRACE(unknown);
    auto missing = rpc("customerService.poll", {{"sessionId", unknown}, {"sinceId", 0}}, false);
    EXPECT_EQ(missing["error"]["data"]["code"], "NOT_FOUND");
    EXPECT_NE(missing["error"]["message"].get<std::string>().find("会话不存在"), std::string::npos);
    EXPECT_EQ(upload(unknown, "image/png", std::string("\x89PNG\r\n\x1a\n", 8)).status, 404);
  }
  // A forgotten session is replaced by a new one.
  auto fresh = data("customerService.ensureSession", {{"sessionId", std::string(32, '0')}, {"locale", "zh"}});
  // An id no session has is replaced by a new one instead of refused.
  EXPECT_NE(fresh["sessionId"], std::string(32, '0'));
}

TEST_F(SupportService, UploadsTakeRealImagesUpToFiveMegabytes) {
  start();
  std::string id = new_session();
  const std::string png(std::string("\x89PNG\r\n\x1a\n", 8));
  // served_as is the type the image is served with afterwards; null where the upload is refused.
  struct Case {
    const char* name;
    std::string type;
    std::string bytes;
    long status;
    const char* served_as;
  } cases[] = {
      {"png", "image/png", png + "data", 200, "image/png"},
      {"jpeg under another image type", "image/png", "\xFF\xD8\xFF\xE0jfif", 200, "image/jpeg"},
      {"gif", "image/gif", "GIF89a....", 200, "image/gif"},
      {"webp", "image/webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), 200, "image/webp"},
      {"exactly 5 MiB", "image/png", png + std::string(support::kMaxImageBytes - png.size(), 'x'), 200,
       "image/png"},
      {"one byte more", "image/png", png + std::string(support::kMaxImageBytes - png.size() + 1, 'x'), 413,
       nullptr},
      {"a page dressed as an image", "image/png", "<html><script>alert(1)</script>", 415, nullptr},
      {"svg", "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'/>", 415, nullptr},
      {"not declared an image", "text/plain", png + "data", 415, nullptr},
      {"empty", "image/png", "", 400, nullptr},
  };
  // The jpeg case declares image/png yet is served as image/jpeg, so the served type follows the
  // bytes; the html and svg bodies are refused despite image types, and exactly kMaxImageBytes
  // passes while one byte more gets 413.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = upload(id, c.type, c.bytes);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status != 200) {
      // Every refusal carries a non-empty error message.
      EXPECT_FALSE(reply.json().value("error", "").empty()) << reply.body;
      continue;
    }
    std::string url = reply.json()["url"];
    // Accepted images are served under /api/support/images/.
    EXPECT_TRUE(url.starts_with("/api/support/images/")) << url;
    Reply served = fetch(base_ + url);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.content_type(), c.served_as);
    // The served bytes equal the uploaded ones.
    EXPECT_TRUE(served.body == c.bytes);
  }
  // A name of the right shape that no upload has gets 404.
  EXPECT_EQ(fetch(base_ + "/api/support/images/" + std::string(32, 'a') + ".png").status, 404);
}

// The folder of the service's chat pictures, its files by name.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Reads each file whole in binary, so the bytes compare exactly with what was uploaded.
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::string name_of(const std::string& url) {
  // Strips the image path prefix, leaving the file name the service chose.
  return url.substr(support::kImagePathPrefix.size());
}

TEST_F(SupportService, UploadsAreLimitedPerSessionPerAddressAndInTotalAndKeptAsFiles) {
  start();
  store::SettingsStore settings(service_->db());
  // Limits: 2 per session per hour, 4 per address per hour, 1.5 MiB per address per hour, 3 per
  // session in all, 1 MiB per session in all.
  settings.put(support::setting::kImagesPerSessionHour, 2);
  settings.put(support::setting::kImagesPerClientHour, 4);
  settings.put(support::setting::kImageMbPerClientHour, 1.5);
  settings.put(support::setting::kImagesPerSession, 3);
  settings.put(support::setting::kImageMbPerSession, 1);
  auto& images = service_->service().chat_images();
  std::atomic<std::int64_t> now{store::now_ms()};
  // The upload limiter runs on this clock, which the cases move forward by whole minutes.
  images.set_clock([&] { return now.load(); });

  std::map<char, std::string> chat{
      {'a', new_session()}, {'b', new_session()}, {'c', new_session()}, {'d', new_session()}};
  const std::string png(std::string("\x89PNG\r\n\x1a\n", 8));
  const std::int64_t kib = 1024;
  struct Case {
    const char* name;
    char chat;
    const char* address;
    std::int64_t kib;
    long status;
    std::int64_t later_minutes = 0;  // the clock moves on first
  } cases[] = {
      {"first of a", 'a', "127.0.0.1", 1, 200},
      {"second of a", 'a', "127.0.0.1", 1, 200},
      {"a's hour is used up", 'a', "127.0.0.1", 1, 429},
      {"b from the same address", 'b', "127.0.0.1", 1, 200},
      {"the address's fourth", 'b', "127.0.0.1", 1, 200},
      {"the address's hour is used up", 'c', "127.0.0.1", 1, 429},
      {"another address", 'c', "127.0.0.2", 1, 200},
      {"an hour later a goes on", 'a', "127.0.0.2", 1, 200, 61},
      {"a's total count is reached", 'a', "127.0.0.2", 1, 413},
      {"a's total stays after another hour", 'a', "127.0.0.3", 1, 413, 61},
      {"c grows to 901 KiB", 'c', "127.0.0.2", 900, 200},
      {"c's total bytes would pass 1 MiB", 'c', "127.0.0.2", 200, 413},
      {"the address's bytes in the hour would pass 1.5 MiB", 'd', "127.0.0.2", 700, 429},
      {"d from a fresh address", 'd', "127.0.0.4", 700, 200},
  };
  std::map<std::string, std::string> accepted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    now += c.later_minutes * 60'000;
    // Each body is kPng plus filler up to kib × 1024 bytes (900 KiB is 921,600 bytes); the filler
    // letter changes with each accepted upload, so every stored file differs.
    std::string bytes = png + std::string(c.kib * kib - png.size(), static_cast<char>('a' + accepted.size()));
    // The last field sets the client address the request is sent from.
    Reply reply = http_.fetch(base_ + "/api/support/upload?sessionId=" + chat[c.chat],
                              {"POST", bytes, {"Content-Type: image/png"}, false, {}, c.address});
    // ASSERT stops at the first mismatch, since every later case depends on the counts before it.
    ASSERT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 200)
      accepted[name_of(reply.json()["url"].get<std::string>())] = bytes;
    else
      EXPECT_FALSE(reply.json().value("error", "").empty()) << reply.body;
  }

  // The pictures are files named by the service, and only the accepted ones;
  // the database keeps no bytes.
  EXPECT_EQ(files_in(images.folder()), accepted);
  // Eight uploads were accepted: eight rows, none of them holding bytes, while the folder holds
  // exactly those files.
  service_->db().read([](store::Connection& c) {
    auto stmt = c.prepare("SELECT count(*), count(bytes) FROM support_images");
    stmt.step();
    EXPECT_EQ(stmt.integer(0), 8);
    EXPECT_EQ(stmt.integer(1), 0);
  });
  for (const auto& [name, bytes] : accepted)
    EXPECT_TRUE(fetch(base_ + "/api/support/images/" + name).body == bytes);
}

TEST_F(SupportService, PicturesOfLongClosedChatsArePrunedAndOlderInlineOnesMoveToFiles) {
  start();
  auto& images = service_->service().chat_images();
  const std::string png(std::string("\x89PNG\r\n\x1a\n", 8));
  // The sandbox agent sends a parting message and closes the chat.
  auto close = [&](const std::string& id) {
    EXPECT_EQ(
        post("/api/sandbox/support/agent", {{"sessionId", id}, {"content", "bye"}, {"status", "closed"}})
            .status,
        200);
  };
  std::string open = new_session(), closed = new_session(), reopened = new_session();
  std::map<std::string, std::string> url;
  // Each body ends in its own session id, so every stored file differs.
  for (const auto& id : {open, closed, reopened})
    url[id] = upload(id, "image/png", png + id).json()["url"].get<std::string>();
  close(closed);
  close(reopened);
  // Writing after the close reopens the chat, so its picture is kept like the open one's.
  data("customerService.sendMessage", {{"sessionId", reopened}, {"content", "one more thing"}});

  // A picture an older version kept in the database is still served, and
  // moves out to its file without loss.
  const std::string old_name = std::string(32, 'c') + ".png";
  // A row that holds its bytes in the database, tied to the closed chat, created at 1 ms.
  service_->db().write([&](store::Connection& c) {
    c.prepare(
         "INSERT INTO support_images (name, session_id, content_type, size, bytes, created_at) "
         "VALUES (?1, ?2, 'image/png', 12, ?3, 1)")
        .bind(1, old_name)
        .bind(2, closed)
        .bind_blob(3, png + "old!")
        .run();
  });
  // The inline picture is served from the database row.
  EXPECT_TRUE(fetch(base_ + "/api/support/images/" + old_name).body == png + "old!");
  // Exactly this one inline row moves out to a file, keeping its bytes and its url.
  EXPECT_EQ(images.move_inline_images(), 1);
  EXPECT_TRUE(files_in(images.folder())[old_name] == png + "old!");
  EXPECT_TRUE(fetch(base_ + "/api/support/images/" + old_name).body == png + "old!");

  // Ten days on: kept while the setting (30 days by default) allows, then
  // only the closed chat's pictures go.
  images.set_clock([] { return store::now_ms() + 10LL * 24 * 3'600'000; });
  // Ten days ahead the default keep period has not run out, so nothing is pruned.
  EXPECT_EQ(images.prune(), 0);
  store::SettingsStore(service_->db()).put(support::setting::kImageKeepClosedDays, 7);
  // At 7 days the closed chat's upload and the moved old picture go, both tied to the closed chat;
  // the open and reopened chats keep theirs.
  EXPECT_EQ(images.prune(), 2);
  auto files = files_in(images.folder());
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.contains(name_of(url[open])));
  EXPECT_TRUE(files.contains(name_of(url[reopened])));
  EXPECT_EQ(fetch(base_ + url[closed]).status, 404);
  EXPECT_EQ(fetch(base_ + "/api/support/images/" + old_name).status, 404);
  EXPECT_EQ(fetch(base_ + url[open]).status, 200);

  // Nothing outside the service's own names is ever read.
  fs::path outside = images.folder().parent_path() / "secret.png";
  // A file beside the image folder that no image request may reach.
  std::ofstream(outside) << png;
  // Plain, percent-encoded and nested parent paths, a trailing encoded nul, the database's name
  // and a leading ./ must each get 400 or 404.
  for (const std::string& path :
       {std::string("..%2Fsecret.png"), std::string("%2E%2E%2Fsecret.png"), std::string("../secret.png"),
        name_of(url[open]) + "%2F..%2F..%2Fsecret.png", std::string(32, 'a') + ".png%00",
        std::string("..%2Fshop.db"), std::string(".%2F") + name_of(url[open])}) {
    SCOPED_TRACE(path);
    Reply reply = http_.fetch(base_ + "/api/support/images/" + path, {"GET", "", {}, true});
    // Neither a success nor any bytes of the outside file may come back.
    EXPECT_TRUE(reply.status == 404 || reply.status == 400) << reply.status;
    EXPECT_EQ(reply.body.find("PNG"), std::string::npos);
  }
}

TEST(SupportImageSweep, TheServicePrunesByItself) {
  service::ServiceConfig config = test::ServiceUnderTest::sandbox();
  // Sweeps every 20 ms.
  config.chat_image_sweep = std::chrono::milliseconds(20);
  test::ServiceUnderTest service(std::move(config));
  // 1e-9 days is under a tenth of a millisecond, so a closed chat's pictures are due almost at
  // once.
  store::SettingsStore(service.db()).put(support::setting::kImageKeepClosedDays, 1e-9);
  auto session = service.mutation("customerService.ensureSession", Value(json{{"locale", "en"}}));
  std::string id = session["data"]["sessionId"];
  test::HttpClient http;
  Reply uploaded = http.post(service.url("/api/support/upload?sessionId=" + id), "GIF89a....", "image/gif");
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  const fs::path file =
      service.service().chat_images().folder() / name_of(uploaded.json()["url"].get<std::string>());
  // The upload is stored as a file in the image folder.
  ASSERT_TRUE(fs::exists(file));
  // Closing the chat makes its picture due; only a sweep after this can remove it.
  http.post_json(service.url("/api/sandbox/support/agent"), {{"sessionId", id}, {"status", "closed"}});
  // Waits for the sweep, not for a time: the bound only ends a hung run.
  for (int i = 0; i < 1000 && fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Fails only if no sweep removed the file within the thousand 10 ms waits.
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace morvik
