// The AI gateway with its real HTTP client against the sandbox model, served
// over real HTTP on a free port, on a real SQLite file: both request styles,
// streaming, failover, resting providers, broken answers, usage records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "access/gate.hpp"
#include "ai/ai_gateway.hpp"
#include "harness/http_client.hpp"
#include "harness/temp_dir.hpp"
#include "http/http_server.hpp"
#include "outside/ai/event_stream.hpp"
#include "sandbox/ai/ai_counterpart.hpp"
#include "sandbox/ai/sandbox_model.hpp"
#include "store/schema.hpp"
#include "support/knowledge_base.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using ai::AiAnswer;
using ai::AiProvider;
using ai::AiRequest;
using ai::UsageRecord;
using nlohmann::json;

using test::TempDir;

// Uses a fresh client per call and returns only the status.
long post_json(const std::string& url, const json& body) {
  test::HttpClient client;
  return client.post_json(url, body).status;
}

// A port nothing listens on.
std::uint16_t closed_port() {
  // Port 0 lets the system choose a free port. The probe is never run, and it is destroyed on
  // return, leaving that port without a listener.
  http::ServerOptions options;
  options.port = 0;
  http::HttpServer probe(options, [](const http::HttpRequest&) { return http::HttpResponse{}; });
  return probe.bound_port();
}

// The system prompt. Its sandbox token count is what every answer reports as cache-read tokens.
const std::string kSystem =
    "Answer from the knowledge below.\n\nKnowledge:\n"
    "Q: How soon is my order delivered?\nA: Delivery is automatic, usually within five minutes.\n\n"
    "Q: Which payment methods do you accept?\nA: WeChat Pay, crypto currency and your balance.\n";
const std::string kQuestion = "Can I pay with crypto?";
// The answer the sandbox model is expected to give to kQuestion. It matches the knowledge's reply
// about payment methods.
const std::string kAnswer = "WeChat Pay, crypto currency and your balance.";

// The country and the last user message reappear in the usage record as source_country and task.
AiRequest sample_request() {
  AiRequest request;
  request.feature = "test";
  request.system = kSystem;
  request.messages = {{"user", "Hello"}, {"assistant", "Hi, how can I help?"}, {"user", kQuestion}};
  request.max_tokens = 200;
  request.country = "DE";
  return request;
}

// The sandbox model on its own server, a gateway on the same database, and
// a clock moved by hand.
class AiWorld {
 public:
  // db_ opens a SQLite file in dir_, which is declared first so it exists before the database and
  // outlives it. The server then runs on its own thread. The gateway uses a 1500 ms total timeout
  // and reads time from now_ instead of the system clock.
  AiWorld() : db_((dir_.path() / "shop.db").string(), store::migrations()) {
    // Streamed pieces are paced 5 ms apart, which is why a streamed call records a duration above
    // zero.
    counterpart_ = sandbox::add_ai_counterpart(router_, db_, {.pace = std::chrono::milliseconds(5)});
    // A provider that answers whatever the test sets, in the openai style.
    router_.add({"POST", "/odd/v1/chat/completions", access::Access::Public, http::Body::raw},
                [this](const http::Call&) {
                  // The server thread reads odd_answer_ while the test thread may be replacing it,
                  // so both sides take odd_mutex_.
                  std::lock_guard lock(odd_mutex_);
                  return odd_answer_;
                });
    http::ServerOptions options;
    options.port = 0;
    server_ = std::make_unique<http::HttpServer>(
        options, [this](const http::HttpRequest& r) { return router_.dispatch(r); });
    // server_->run() blocks until stop() is called, so it runs on runner_ and the destructor stops
    // it before joining.
    runner_ = std::thread([this] { server_->run(); });
    origin_ = "http://" + server_->bound_address();
    ai::GatewayOptions gateway_options;
    // The "too slow" case delays 2500 ms, which is past this limit.
    gateway_options.timeouts.total = std::chrono::milliseconds(1500);
    gateway_options.clock = [this] { return now_.load(); };
    gateway_ = std::make_unique<ai::AiGateway>(db_, store::SecretBox::with_random_key(), gateway_options);
    // Providers whose base_url is only a path, such as "/odd/v1", are reached at this origin.
    gateway_->set_local_origin(origin_);
  }
  ~AiWorld() {
    server_->stop();
    runner_.join();
  }

  // A provider of the sandbox model; its key is accepted unless told otherwise.
  std::int64_t add_provider(const std::string& name, int priority, const std::string& format = "openai",
                            bool good_key = true) {
    // Prices are per million tokens, since the expected cost divides by 1e6. The key is
    // key-of-<name>, and with good_key false the sandbox rejects it with 401.
    AiProvider p;
    p.name = name;
    p.base_url = std::string(sandbox::kAiCounterpartBase);
    p.models = {"model-" + name};
    p.format = format;
    p.currency = "$";
    p.priority = priority;
    p.prices = {{"model-" + name, {{"input", 2.0}, {"output", 8.0}, {"cacheRead", 0.5}}}};
    std::string key = "key-of-" + name;
    if (good_key) counterpart_->accept_key(key);
    return gateway_->store().add_provider(p, key);
  }

  void set_odd_answer(int status, const std::string& content_type, const std::string& body) {
    std::lock_guard lock(odd_mutex_);
    odd_answer_.status = status;
    odd_answer_.set_header("Content-Type", content_type);
    odd_answer_.body = body;
  }

  // Orders name one model and what its next calls do: fail, garbage, cut or delayMs.
  void control(const json& orders) { EXPECT_EQ(post_json(origin_ + "/sandbox/ai/control", orders), 200); }

  // A non-empty on_text makes the call stream. feature is what usage records keep as their source.
  AiAnswer ask(std::function<void(std::string_view)> on_text = {}, const std::string& feature = "test") {
    AiRequest request = sample_request();
    request.feature = feature;
    request.on_text = std::move(on_text);
    return gateway_->complete(request);
  }

  // One row per provider attempt in the run, in the order they were tried.
  std::vector<UsageRecord> records(const AiAnswer& answer) {
    return gateway_->store().usage_of_run(answer.run_id);
  }

  ai::AiGateway& gateway() { return *gateway_; }
  sandbox::AiCounterpart& counterpart() { return *counterpart_; }
  store::Database& db() { return db_; }
  const std::string& origin() const { return origin_; }
  void advance(std::int64_t ms) { now_ += ms; }
  std::int64_t now() const { return now_; }

 private:
  TempDir dir_;
  store::Database db_;
  access::NoStaff no_staff_;
  // No customer is ever found and there is no staff, so only Public routes answer.
  access::Gate gate_{[](const std::string&) { return std::optional<shop::Customer>(); }, no_staff_};
  http::Router router_{gate_};
  std::shared_ptr<sandbox::AiCounterpart> counterpart_;
  std::mutex odd_mutex_;
  http::HttpResponse odd_answer_;
  std::unique_ptr<http::HttpServer> server_;
  std::thread runner_;
  std::string origin_;
  // The starting time is fixed, so expected times such as now() + 30'000 are exact. advance() is
  // the only thing that moves it.
  std::atomic<std::int64_t> now_{1'700'000'000'000};
  std::unique_ptr<ai::AiGateway> gateway_;
};

// Input tokens are the system prompt plus three messages, and the system part is billed as cache
// read. For example, input 100 with system 60 and output 10 costs (40*2 + 60*0.5 + 10*8) / 1e6 =
// 190e-6.
TEST(AiGateway, BothRequestStylesAnswerWholeOrStreamedWithTheirTokenCountsAndUsage) {
  const std::int64_t system_tokens = sandbox::sandbox_tokens(kSystem);
  const std::int64_t input_tokens = system_tokens + sandbox::sandbox_tokens("Hello") +
                                    sandbox::sandbox_tokens("Hi, how can I help?") +
                                    sandbox::sandbox_tokens(kQuestion);
  const std::int64_t output_tokens = sandbox::sandbox_tokens(kAnswer);
  // Each of the four combinations runs in its own world with a single provider named after its
  // style.
  for (std::string format : {"openai", "anthropic"})
    for (bool streamed : {false, true}) {
      SCOPED_TRACE(format + (streamed ? " streamed" : " whole"));
      AiWorld world;
      std::int64_t id = world.add_provider(format, 1, format);
      std::vector<std::string> pieces;
      AiAnswer answer =
          streamed ? world.ask([&](std::string_view piece) { pieces.emplace_back(piece); }) : world.ask();
      ASSERT_TRUE(answer.ok) << answer.error;
      EXPECT_EQ(answer.text, kAnswer);
      if (streamed) {
        // Streaming must arrive in more than three pieces, and joined together they must equal the
        // whole answer.
        EXPECT_GT(pieces.size(), 3u);
        std::string joined;
        for (const auto& p : pieces) joined += p;
        EXPECT_EQ(joined, kAnswer);
      }
      EXPECT_EQ(answer.provider_id, id);
      EXPECT_EQ(answer.model, "model-" + format);
      EXPECT_EQ(answer.tokens.input, input_tokens);
      EXPECT_EQ(answer.tokens.cache_read, system_tokens);
      EXPECT_EQ(answer.tokens.cache_write, 0);
      EXPECT_EQ(answer.tokens.output, output_tokens);
      auto real = [](std::int64_t n) { return static_cast<double>(n); };
      double cost =
          (real(input_tokens - system_tokens) * 2.0 + real(system_tokens) * 0.5 + real(output_tokens) * 8.0) /
          1e6;
      EXPECT_DOUBLE_EQ(answer.cost, cost);

      auto records = world.records(answer);
      ASSERT_EQ(records.size(), 1u);
      const UsageRecord& r = records[0];
      EXPECT_EQ(r.status, ai::usage_status::success);
      EXPECT_EQ(r.source, "test");
      EXPECT_EQ(r.provider_id, id);
      EXPECT_EQ(r.provider, format);
      EXPECT_EQ(r.model, "model-" + format);
      EXPECT_EQ(r.input_tokens, input_tokens);
      EXPECT_EQ(r.output_tokens, output_tokens);
      EXPECT_EQ(r.cache_read_tokens, system_tokens);
      EXPECT_DOUBLE_EQ(r.cost, cost);
      EXPECT_EQ(r.currency, "$");
      EXPECT_EQ(r.source_country, "DE");
      EXPECT_EQ(r.task, kQuestion);
      // The step prompt is stored as a JSON array: the system prompt plus the three messages.
      EXPECT_EQ(json::parse(r.step_prompt).size(), 4u);  // the system prompt and three messages
      EXPECT_EQ(r.created_at, world.now());
      ASSERT_TRUE(r.first_token_ms);
      // The first token cannot come later than the end of the call.
      EXPECT_LE(*r.first_token_ms, r.duration_ms);
      if (streamed) {
        EXPECT_GT(r.duration_ms, 0);  // paced pieces take their time
      }
      EXPECT_FALSE(r.error);
    }
}

TEST(AiGateway, AFailingProviderPassesTheCallToTheNextAndBothAttemptsAreRecorded) {
  struct Case {
    const char* name;
    json orders;            // for the first provider's model
    // good_key false makes the sandbox refuse the first key. reachable false points the first
    // provider at a port with no listener.
    bool good_key = true;   //
    bool reachable = true;  //
    bool streamed = false;
    const char* error_part;
  } cases[] = {
      {"refused key", json(), false, true, false, "HTTP 401: invalid API key: ***"},
      {"server error", {{"fail", 1}}, true, true, true, "HTTP 529"},
      {"garbage body", {{"garbage", 1}}, true, true, false, "not a JSON object"},
      {"garbage stream", {{"garbage", 1}}, true, true, true, "not a JSON object"},
      {"half a body", {{"cut", 1}}, true, true, false, "not a JSON object"},
      {"too slow", {{"delayMs", 2500}}, true, true, false, "took too long"},
      {"nobody there", json(), true, false, false, "could not be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiWorld world;
    std::int64_t first = world.add_provider("first", 1, "anthropic", c.good_key);
    std::int64_t second = world.add_provider("second", 2, "openai");
    // The orders get model-first added, so only the failing provider's model is affected.
    if (!c.orders.is_null()) {
      json orders = c.orders;
      orders["model"] = "model-first";
      world.control(orders);
    }
    if (!c.reachable) {
      // Only base_url changes; the key stays the one the sandbox accepts.
      AiProvider p = *world.gateway().store().provider(first);
      p.base_url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1";
      world.gateway().store().update_provider(p);
    }
    std::string streamed;
    AiAnswer answer =
        c.streamed ? world.ask([&](std::string_view piece) { streamed += piece; }) : world.ask();
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.text, kAnswer);
    EXPECT_EQ(answer.provider_id, second);
    if (c.streamed) {
      EXPECT_EQ(streamed, kAnswer);
    }

    auto records = world.records(answer);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].provider_id, first);
    EXPECT_EQ(records[0].status, ai::usage_status::error);
    ASSERT_TRUE(records[0].error);
    EXPECT_NE(records[0].error->find(c.error_part), std::string::npos) << *records[0].error;
    // The refused key is quoted back by the provider, but never kept.
    EXPECT_EQ(records[0].error->find("key-of-first"), std::string::npos) << *records[0].error;
    // A failed attempt records no tokens.
    EXPECT_EQ(records[0].input_tokens + records[0].output_tokens, 0);
    EXPECT_EQ(records[1].provider_id, second);
    EXPECT_EQ(records[1].status, ai::usage_status::success);
    EXPECT_GT(records[1].output_tokens, 0);
    // One failure is not yet a reason to rest.
    EXPECT_FALSE(world.gateway().resting_until(first));
  }
}

// With max_failures 2 and a 30 s cooldown: the first ask fails flaky once; the second ask reaches
// two failures and rests it until now + 30000; the third ask skips it.
TEST(AiGateway, AProviderThatFailedMaxFailuresTimesInARowRestsForItsCooldown) {
  AiWorld world;
  std::int64_t flaky = world.add_provider("flaky", 1);
  std::int64_t steady = world.add_provider("steady", 2);
  AiProvider p = *world.gateway().store().provider(flaky);
  p.max_failures = 2;
  p.cooldown_seconds = 30;
  world.gateway().store().update_provider(p);
  world.control({{"model", "model-flaky"}, {"fail", 1000}});

  auto providers_tried = [&](const AiAnswer& answer) {
    std::vector<std::int64_t> ids;
    for (const auto& r : world.records(answer)) ids.push_back(*r.provider_id);
    return ids;
  };
  using Ids = std::vector<std::int64_t>;
  // Each ask lists the providers tried, in the order they were tried.
  EXPECT_EQ(providers_tried(world.ask()), (Ids{flaky, steady}));
  EXPECT_FALSE(world.gateway().resting_until(flaky));
  EXPECT_EQ(providers_tried(world.ask()), (Ids{flaky, steady}));
  EXPECT_EQ(world.gateway().resting_until(flaky), world.now() + 30'000);
  EXPECT_EQ(providers_tried(world.ask()), (Ids{steady}));

  // Rested, it gets one more try; failing that, it rests again at once.
  world.advance(30'000);
  // After the cooldown it gets a single try. Failing that, it rests again immediately, because its
  // failure count was not reset.
  EXPECT_EQ(providers_tried(world.ask()), (Ids{flaky, steady}));
  EXPECT_EQ(providers_tried(world.ask()), (Ids{steady}));

  // With every provider resting or off, nothing is tried and the caller hears why.
  world.gateway().store().set_enabled(steady, false);
  AiAnswer none = world.ask();
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("resting"), std::string::npos) << none.error;
  // With nothing to try, the call fails before any attempt, so no usage row exists.
  EXPECT_TRUE(world.records(none).empty());

  // Healthy again after its rest: it answers and its count starts over.
  world.control({{"model", "model-flaky"}, {"fail", 0}});
  world.advance(30'000);
  // Once healthy, it answers alone, and success clears its resting state.
  EXPECT_EQ(providers_tried(world.ask()), (Ids{flaky}));
  EXPECT_FALSE(world.gateway().resting_until(flaky));
}

TEST(AiGateway, AFeatureGoesToItsAssignedProviderFirstAndFallsBackToTheChain) {
  AiWorld world;
  std::int64_t first = world.add_provider("first", 1);
  std::int64_t assigned = world.add_provider("assigned", 2, "anthropic");
  // The assigned model, model-special, is not in the provider's models list, yet calls for
  // translate use it.
  world.gateway().store().set_assignment({"translate", assigned, "model-special", "follow"});

  AiAnswer translated = world.ask({}, "translate");
  ASSERT_TRUE(translated.ok) << translated.error;
  EXPECT_EQ(translated.provider_id, assigned);
  EXPECT_EQ(translated.model, "model-special");
  EXPECT_EQ(world.ask().provider_id, first);  // other features keep the chain's order

  // Failing model-special sends translate on to the chain. The assigned provider, already tried,
  // is not asked again, and the usage row keeps translate as its source.
  world.control({{"model", "model-special"}, {"fail", 1}});
  AiAnswer fallback = world.ask({}, "translate");
  ASSERT_TRUE(fallback.ok) << fallback.error;
  auto records = world.records(fallback);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].provider_id, assigned);
  EXPECT_EQ(records[0].status, ai::usage_status::error);
  EXPECT_EQ(records[1].provider_id, first);
  EXPECT_EQ(records[1].source, "translate");
}

TEST(AiGateway, AnswersThatDoNotReadAsTheirStyleSaysAreClearFailures) {
  // A whole openai-style answer reporting 11 prompt tokens, 3 completion tokens and 4 cache hits.
  // The first case expects input 11, cache read 4 and output 3.
  const std::string whole =
      json{{"choices", {{{"message", {{"role", "assistant"}, {"content", "plain answer"}}}}}},
           {"usage", {{"prompt_tokens", 11}, {"completion_tokens", 3}, {"prompt_cache_hit_tokens", 4}}}}
          .dump();
  struct Case {
    const char* name;
    int status;
    const char* type;
    std::string body;
    bool streamed;
    const char* error_part;  // null: answered
  } cases[] = {
      {"a whole answer to a stream request", 200, "application/json", whole, true, nullptr},
      {"an error inside a success", 200, "application/json", R"({"error":{"message":"quota used up"}})",
       false, "reported an error: quota used up"},
      {"no choices", 200, "application/json", R"({"id":"x","choices":[]})", false, "no choices"},
      {"a choice without text", 200, "application/json", R"({"choices":[{"message":{"content":7}}]})", false,
       "no message text"},
      {"a stream without its end", 200, "text/event-stream",
       "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n", true, "ended before"},
      {"a stream of another shape", 200, "text/event-stream", "data: [1,2]\n\n", true, "not a JSON object"},
      {"an error status with a plain body", 503, "text/plain", "upstream\r\nbusy", false,
       "HTTP 503: upstream  busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiWorld world;
    // The odd provider sets neither format nor prices, and its key is stored directly. It answers
    // whatever set_odd_answer last stored.
    AiProvider odd;
    odd.name = "odd";
    odd.base_url = "/odd/v1";
    odd.models = {"odd-model"};
    odd.priority = 1;
    std::int64_t odd_id = world.gateway().store().add_provider(odd, "odd-key");
    std::int64_t spare = world.add_provider("spare", 2);
    world.set_odd_answer(c.status, c.type, c.body);
    std::string streamed;
    AiAnswer answer =
        c.streamed ? world.ask([&](std::string_view piece) { streamed += piece; }) : world.ask();
    ASSERT_TRUE(answer.ok) << answer.error;
    auto records = world.records(answer);
    // A null error_part means the odd provider itself answered.
    if (!c.error_part) {
      EXPECT_EQ(answer.provider_id, odd_id);
      EXPECT_EQ(answer.text, "plain answer");
      EXPECT_EQ(streamed, "plain answer");
      EXPECT_EQ(answer.tokens.input, 11);
      EXPECT_EQ(answer.tokens.cache_read, 4);
      EXPECT_EQ(answer.tokens.output, 3);
      continue;
    }
    EXPECT_EQ(answer.provider_id, spare);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0].error);
    EXPECT_NE(records[0].error->find(c.error_part), std::string::npos) << *records[0].error;
  }
}

// The stream is cut after some text has reached the caller. The call then fails as partial, keeps
// exactly what was shown, and tries no spare.
TEST(AiGateway, AStreamBrokenOffAfterTextEndsTheCallWithoutAnotherProvider) {
  for (std::string format : {"openai", "anthropic"}) {
    SCOPED_TRACE(format);
    AiWorld world;
    std::int64_t broken = world.add_provider("broken", 1, format);
    world.add_provider("spare", 2);
    world.control({{"model", "model-broken"}, {"cut", 1}});
    std::string shown;
    AiAnswer answer = world.ask([&](std::string_view piece) { shown += piece; });
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.partial);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(answer.text, shown);
    EXPECT_TRUE(kAnswer.starts_with(shown)) << shown;
    EXPECT_NE(answer.error.find("ended before the answer was complete"), std::string::npos) << answer.error;
    auto records = world.records(answer);
    ASSERT_EQ(records.size(), 1u);  // the spare would have started the answer over
    EXPECT_EQ(records[0].provider_id, broken);
    EXPECT_EQ(records[0].status, ai::usage_status::error);
  }
}

TEST(AiGateway, KeysAreSealedAtRestAndOnlyTheirLengthIsHandedOut) {
  AiWorld world;
  // The key is 24 characters long, and api_key_length reports 24 without revealing it.
  const std::string key = "sk-live-0123456789abcdef";
  AiProvider p;
  p.name = "hosted";
  p.base_url = "https://models.invalid/v1";
  p.models = {"m"};
  std::int64_t id = world.gateway().store().add_provider(p, key);
  std::string sealed = world.db().read([](store::Connection& c) {
    auto stmt = c.prepare("SELECT sealed FROM ai_provider_keys");
    stmt.step();
    return stmt.text(0);
  });
  EXPECT_EQ(sealed.find(key), std::string::npos);
  EXPECT_EQ(world.gateway().store().provider(id)->api_key_length, key.size());
  EXPECT_EQ(world.gateway().store().api_key(id), key);

  // Updating without a key keeps it; an empty key removes it.
  world.gateway().store().update_provider(*world.gateway().store().provider(id));
  EXPECT_EQ(world.gateway().store().api_key(id), key);
  // An empty key removes it, so the length drops to 0.
  world.gateway().store().update_provider(*world.gateway().store().provider(id), "");
  EXPECT_EQ(world.gateway().store().provider(id)->api_key_length, 0u);

  // Another sealing key cannot open it: the provider fails clearly, the next one answers.
  std::int64_t sandbox = world.add_provider("sandbox", 2);
  // A second gateway on the same database, with its own random sealing key, reseals the key. The
  // world's gateway then cannot open it and fails over to the sandbox provider.
  ai::AiGateway stranger(world.db(), store::SecretBox::with_random_key());
  stranger.set_local_origin(world.origin());
  stranger.store().update_provider(*stranger.store().provider(id), key);
  AiAnswer answer = world.ask();
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.provider_id, sandbox);
  auto records = world.records(answer);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].error->find("cannot be read"), std::string::npos) << *records[0].error;

  // The key file: made private, and the same key when read again.
  TempDir dir;
  // The key file is created with mode 0600. Reading it again gives a key that opens what it
  // sealed; a random key cannot. A file holding something else throws.
  fs::path file = dir.path() / "secrets-key";
  std::string sealed_once = store::SecretBox::with_key_file(file).seal("abc");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(store::SecretBox::with_key_file(file).open(sealed_once), "abc");
  EXPECT_FALSE(store::SecretBox::with_random_key().open(sealed_once));
  std::ofstream(dir.path() / "bad-key") << "not a key\n";
  EXPECT_THROW(store::SecretBox::with_key_file(dir.path() / "bad-key"), std::runtime_error);
}

TEST(AiGateway, EmbeddingsGoToProvidersWithAnEmbeddingModelAndFailOverLikeAnswers) {
  AiWorld world;
  // The chat-only provider has no embedding model, so embed reports that none is offered.
  ai::EmbedRequest request{.feature = "kb_embedding", .inputs = {"Gmail 账号支持 IMAP", "refund policy"}};
  world.add_provider("chat-only", 1);
  EXPECT_TRUE(world.gateway().embed(request).none_offered);

  auto embedding_provider = [&](const std::string& name, int priority, const std::string& format) {
    AiProvider p;
    p.name = name;
    p.base_url = std::string(sandbox::kAiCounterpartBase);
    // Each provider gets a chat model and an embed model; the embed one is chosen for embeddings.
    p.models = {"chat-" + name, "embed-" + name};
    p.format = format;
    p.priority = priority;
    world.counterpart().accept_key("key-" + name);
    return world.gateway().store().add_provider(p, "key-" + name);
  };
  embedding_provider("messages", 2, "anthropic");  // that style has no embeddings
  // Priorities run chat-only 1, messages 2, first 3, second 4. embed-first fails once and
  // embed-second answers.
  embedding_provider("first", 3, "openai");
  embedding_provider("second", 4, "openai");
  world.control({{"model", "embed-first"}, {"fail", 1}});

  ai::EmbedAnswer answer = world.gateway().embed(request);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.model, "embed-second");
  ASSERT_EQ(answer.vectors.size(), 2u);
  // The sandbox's vector for an input equals hashed_embedding of that input.
  EXPECT_EQ(answer.vectors[0], support::hashed_embedding("Gmail 账号支持 IMAP"));
  auto tried = world.db().read([](store::Connection& c) {
    std::vector<std::pair<std::string, int>> list;
    auto stmt = c.prepare("SELECT model, status FROM ai_usage WHERE source = 'kb_embedding' ORDER BY id");
    while (stmt.step()) list.emplace_back(stmt.text(0), static_cast<int>(stmt.integer(1)));
    return list;
  });
  EXPECT_EQ(tried, (std::vector<std::pair<std::string, int>>{{"embed-first", ai::usage_status::error},
                                                             {"embed-second", ai::usage_status::success}}));

  world.control({{"model", "embed-first"}, {"garbage", 1}});
  world.control({{"model", "embed-second"}, {"garbage", 1}});
  // When both embedding providers return garbage, the call fails but is not reported as none
  // offered, since providers did exist.
  ai::EmbedAnswer garbled = world.gateway().embed(request);
  EXPECT_FALSE(garbled.ok);
  EXPECT_FALSE(garbled.none_offered);
}

TEST(AiGateway, WithoutProvidersTheCallFailsAtOnce) {
  AiWorld world;
  AiAnswer answer = world.ask();
  EXPECT_FALSE(answer.ok);
  // With no providers at all, the call fails with this exact message.
  EXPECT_EQ(answer.error, "no AI provider is configured");
}

TEST(SandboxModel, IsSeededIntoAnEmptyProviderListAndOutlivesALostSecretsKey) {
  AiWorld world;
  // Seeding twice still leaves two providers, so seeding adds nothing to a list that already has
  // them.
  sandbox::seed_ai_providers(world.gateway().store(), world.counterpart());
  sandbox::seed_ai_providers(world.gateway().store(), world.counterpart());
  auto providers = world.gateway().store().providers();
  ASSERT_EQ(providers.size(), 2u);
  EXPECT_EQ(providers[0].format, "openai");
  EXPECT_EQ(providers[1].format, "anthropic");
  EXPECT_EQ(providers[0].base_url, sandbox::kAiCounterpartBase);
  EXPECT_GT(providers[0].api_key_length, 0u);
  AiAnswer answer = world.ask();
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.provider_id, providers[0].id);
  EXPECT_GT(answer.cost, 0);

  // Started again with another secrets key: the sandbox's own keys are renewed.
  ai::AiGateway restarted(world.db(), store::SecretBox::with_random_key());
  restarted.set_local_origin(world.origin());
  EXPECT_FALSE(restarted.store().api_key(providers[0].id));
  sandbox::seed_ai_providers(restarted.store(), world.counterpart());
  EXPECT_EQ(restarted.store().providers().size(), 2u);
  AiAnswer again = restarted.complete(sample_request());
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.provider_id, providers[0].id);
}

TEST(EventStream, EventsReadTheSameHoweverThePiecesAreCut) {
  // Mixes CRLF, LF and lone CR line endings, a comment line, an event name and multi-line data.
  // The "\r\r" ends the no-space line and then forms the blank line that dispatches it.
  const std::string stream =
      ": comment\r\nevent: message_start\r\ndata: {\"a\":1}\r\n\r\n"
      "data: first\ndata: second\n\n"
      "data:no-space\r\rdata: [DONE]\n\n";
  auto read = [&](std::size_t piece_size) {
    std::vector<outside::ai::StreamEvent> events;
    outside::ai::EventStreamReader reader([&](const outside::ai::StreamEvent& e) { events.push_back(e); });
    for (std::size_t at = 0; at < stream.size(); at += piece_size) reader.push(stream.substr(at, piece_size));
    return events;
  };
  // One-byte pieces split every CRLF pair across pushes, and the expected four events must still
  // come out unchanged.
  for (std::size_t size : {stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
    SCOPED_TRACE(size);
    auto events = read(size);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].name, "message_start");
    EXPECT_EQ(events[0].data, "{\"a\":1}");
    EXPECT_EQ(events[1].name, "");
    // Two data lines in one event are joined with a newline.
    EXPECT_EQ(events[1].data, "first\nsecond");
    EXPECT_EQ(events[2].data, "no-space");
    EXPECT_EQ(events[3].data, "[DONE]");
  }
}

}  // namespace
}  // namespace morvik
