// The real morvik-server over HTTP: started as a process on an ephemeral
// port with a temporary SQLite file, spoken to with libcurl.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "channel/payload_transformer.hpp"
#include "harness/http_client.hpp"
#include "harness/server_process.hpp"
#include "harness/temp_dir.hpp"
#include "http/html_template.hpp"
#include "http/http_server.hpp"
#include "util/url_codec.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using structured::Value;

using test::HttpClient;
using test::Reply;
using test::ServerProcess;
using test::TempDir;

// Runs the morvik-server as a child process on a loopback port and exercises it over HTTP through
// HttpClient, plus two in-process tests of render_html and http::HttpServer. HttpTest::start
// builds the command line with port 0 and a fresh database in the fixture's temporary directory.
// It then appends per-test options such as --sandbox, --static or --installers, and waits for the
// announced base address. Sealed RPC inputs and outputs go through transformer_, which is built
// from kKey, so every procedure call is serialized and every result or error deserialized with it.
// The tests cover plain JSON endpoints, sandbox-only controls, batched procedures, static files
// with precompressed variants, installer downloads, CORS and Host checks, body size, nesting and
// Content-Type limits, logging at shutdown, template escaping and streamed responses.
const std::string kKey = test::kPayloadKey;

class HttpTest : public ::testing::Test {
 protected:
  // Starts the service with the given extra options; fails the test if it does not come up.
  void start(std::vector<std::string> extra = {}) {
    // The fixed options come first and the test's options after, so a test only names what it
    // adds.
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", (dir_.path() / "test.db").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace(dir_.path(), args);
    base_ = server_->wait_until_listening();
    ASSERT_FALSE(base_.empty()) << server_->log();
  }

  TempDir dir_;
  std::optional<ServerProcess> server_;
  std::string base_;
  HttpClient client_;
  // from_hex is dereferenced, so kKey must be a valid key; this is the key every sealed value in
  // these tests uses.
  channel::PayloadTransformer transformer_{*channel::PayloadKey::from_hex(kKey)};
};

TEST_F(HttpTest, RefusesToStartWithoutAValidKeyAndNeverEchoesIt) {
  const std::string bad_key = "secret-looking-but-not-a-key-0123456789";
  // One run gets an empty optional and one gets a malformed key. Both must exit with status 1, and
  // the log must name MORVIK_PAYLOAD_KEY without echoing the bad value.
  for (std::optional<std::string> key : {std::optional<std::string>(), std::optional<std::string>(bad_key)}) {
    ServerProcess server(dir_.path(), {"--listen", "127.0.0.1:0", "--db", (dir_.path() / "k.db").string()},
                         {.key = key});
    EXPECT_EQ(server.wait_for_exit(), 1);
    std::string log = server.log();
    EXPECT_NE(log.find("MORVIK_PAYLOAD_KEY"), std::string::npos) << log;
    EXPECT_EQ(log.find(bad_key), std::string::npos) << log;
  }
}

TEST_F(HttpTest, PlainEndpointsAnswerJson) {
  fs::path manifest = dir_.path() / "version.json";
  // The manifest carries an "extra" member that the endpoint's answer leaves out: only version,
  // versions, downloads and notes are passed on.
  std::ofstream(manifest) << R"({"version":"1.8.0","versions":{"windows":"1.8.1"},
    "downloads":{"windows":"https://dl.example/setup.exe","android":"/files/app.apk"},"notes":"Faster","extra":1})";
  start({"--sandbox", "--app-version-manifest", manifest.string()});

  auto config = client_.fetch(base_ + "/api/public/runtime-config");
  EXPECT_EQ(config.status, 200);
  EXPECT_EQ(config.json(), (nlohmann::json{{"customerServiceEnabled", true},
                                           {"auditMode", false},
                                           {"adsEnabled", true},
                                           {"adsHomeEnabled", true},
                                           {"adsDetailEnabled", true}}));
  EXPECT_EQ(config.header("content-type"), "application/json; charset=utf-8");

  auto version = client_.fetch(base_ + "/api/app/version");
  EXPECT_EQ(version.json(), nlohmann::json::parse(R"({"version":"1.8.0","versions":{"windows":"1.8.1"},
    "downloads":{"windows":"https://dl.example/setup.exe","android":"/files/app.apk"},"notes":"Faster"})"));

  struct Case {
    const char* name;
    std::string body;
    long status;
    const char* error;
  } presence[] = {
      {"full report",
       R"({"visitorId":"v-1","email":"a@b.c","path":"#/","lat":31.2,"lng":121.4,"geoCountry":"CN","place":"China"})",
       200, nullptr},
      {"before a position is known", R"({"visitorId":"v-1","path":"#/orders/search"})", 200, nullptr},
      {"no visitor", R"({"path":"#/"})", 400, "visitorId is required"},
      {"latitude out of range", R"({"visitorId":"v","lat":91,"lng":0})", 400,
       "lat must be a number from -90 to 90"},
      {"oversized path", R"({"visitorId":"v","path":")" + std::string(3000, 'x') + "\"}", 400,
       "path must be text of at most 2048 characters"},
      {"not JSON", "visitorId=v", 400, "Request body must be JSON"},
  };
  // Each body is posted as JSON. Bodies that are refused must come back with exactly the expected
  // error text, for example lat 91 beyond the ±90 range, or a path of 3000 characters against the
  // 2048 limit.
  for (const auto& c : presence) {
    SCOPED_TRACE(c.name);
    auto reply = client_.fetch(base_ + "/api/presence", {"POST", c.body, {"Content-Type: application/json"}});
    EXPECT_EQ(reply.status, c.status);
    if (c.error) {
      EXPECT_EQ(reply.json(), (nlohmann::json{{"error", c.error}}));
    }
  }

  // The sandbox mailbox answers an empty array for an address with no mail and 400 without `to`.
  // Paying an order id it does not know gives 404.
  EXPECT_EQ(client_.fetch(base_ + "/api/sandbox/mail?to=buyer%40example.com").json(),
            nlohmann::json::array());
  EXPECT_EQ(client_.fetch(base_ + "/api/sandbox/mail").status, 400);
  auto pay = client_.fetch(base_ + "/api/sandbox/pay",
                           {"POST", R"({"orderId":"o-1"})", {"Content-Type: application/json"}});
  EXPECT_EQ(pay.status, 404);
  EXPECT_EQ(pay.json(), (nlohmann::json{{"error", "unknown order"}}));
  auto unknown = client_.fetch(base_ + "/api/nothing/here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.json().contains("error"));
  // /api/presence takes only POST, so a GET gets 405.
  EXPECT_EQ(client_.fetch(base_ + "/api/presence").status, 405);
}

TEST_F(HttpTest, SandboxControlsExistOnlyInTheSandbox) {
  start();
  // Without --sandbox the mailbox route does not exist, and the version endpoint answers an empty
  // object when no manifest is configured.
  EXPECT_EQ(client_.fetch(base_ + "/api/sandbox/mail?to=a%40b.c").status, 404);
  EXPECT_EQ(client_.fetch(base_ + "/api/app/version").json(), nlohmann::json::object());
  // A batch input is a JSON object keyed by position ("0", "1", ...) whose values are sealed
  // strings, URL-encoded into the query.
  std::string input = url::encode_component(nlohmann::json{{"0", transformer_.serialize(Value(1))}}.dump());
  auto reply = client_.fetch(base_ + "/rpc/sandbox.echo?batch=1&input=" + input);
  // Errors come back sealed like results, so the error string is deserialized before data.code is
  // read.
  auto error = transformer_.deserialize(reply.json()[0]["error"].get<std::string>()).to_json();
  EXPECT_EQ(error["data"]["code"], "NOT_FOUND");
}

TEST_F(HttpTest, SealedBatchGetAndEchoRoundTrip) {
  start({"--sandbox"});
  // Value() is the undefined value; both procedures in the batch get it sealed as their input.
  std::string undefined_input = transformer_.serialize(Value());
  std::string input =
      url::encode_component(nlohmann::json{{"0", undefined_input}, {"1", undefined_input}}.dump());
  // Procedure names joined by a comma in the path form one batch, and the reply array follows the
  // same order.
  auto reply =
      client_.fetch(base_ + "/rpc/categories.publicList,unifiedProducts.baseProducts?batch=1&input=" + input,
                    {"GET", "", {"Content-Type: application/json"}});
  EXPECT_EQ(reply.status, 200);
  auto body = reply.json();
  ASSERT_EQ(body.size(), 2u) << reply.body;
  // The sandbox starts with the demo shop.
  EXPECT_FALSE(transformer_.deserialize(body[0]["result"]["data"].get<std::string>()).to_json().empty());
  auto listing = transformer_.deserialize(body[1]["result"]["data"].get<std::string>()).to_json();
  EXPECT_FALSE(listing["items"].empty());
  EXPECT_EQ(listing["auditMode"], false);

  // The input carries a Date annotation and a referential-equality entry. Re-encoding both sides
  // and comparing them checks that this metadata survives sealing and the echo.
  Value rich = structured::decode(
      R"({"json":{"name":"root","at":"2024-02-29T13:45:30.123Z","self":null},"meta":{"values":{"at":["Date"]},"referentialEqualities":[["self"]]}})");
  auto echoed = client_.fetch(base_ + "/rpc/sandbox.echoWrite?batch=1",
                              {"POST", nlohmann::json{{"0", transformer_.serialize(rich)}}.dump(), {}});
  EXPECT_EQ(echoed.status, 200);
  EXPECT_EQ(
      structured::encode(transformer_.deserialize(echoed.json()[0]["result"]["data"].get<std::string>())),
      structured::encode(rich));
}

TEST_F(HttpTest, StaticFilesFallBackToTheEntryPageAndStayInsideTheirFolder) {
  fs::create_directories(dir_.path() / "www/assets");
  std::ofstream(dir_.path() / "www/index.html") << "<!doctype html><title>morvik</title>";
  std::ofstream(dir_.path() / "www/assets/app-1a2b.js") << "console.log(1)";
  std::ofstream(dir_.path() / "secret.txt") << "do not serve";
  start({"--static", (dir_.path() / "www").string()});

  // The entry page is sent with no-cache, and a route with no file behind it gets the same page.
  auto index = client_.fetch(base_ + "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(index.header("cache-control"), "no-cache");
  auto route = client_.fetch(base_ + "/orders/search");
  EXPECT_EQ(route.body, index.body);
  auto script = client_.fetch(base_ + "/assets/app-1a2b.js");
  EXPECT_EQ(script.body, "console.log(1)");
  EXPECT_EQ(script.header("content-type"), "text/javascript; charset=utf-8");
  // A hashed asset is marked immutable for a year.
  EXPECT_EQ(script.header("cache-control"), "public, max-age=31536000, immutable");
  auto head = client_.fetch(base_ + "/assets/app-1a2b.js", {"HEAD", "", {}});
  // 14 is the length of "console.log(1)"; a HEAD answer declares it but sends no body.
  EXPECT_EQ(head.header("content-length"), "14");
  EXPECT_TRUE(head.body.empty());
  // Parent-directory steps, plain or percent-encoded, and an encoded NUL byte must all be 404
  // without the file outside the folder ever showing up.
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt", "/a%00b"}) {
    SCOPED_TRACE(path);
    auto reply = client_.fetch(base_ + path, {"GET", "", {}, true});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body.find("do not serve"), std::string::npos);
  }
}

TEST_F(HttpTest, StaticFilesSendTheBuildsCompressedFormsTheClientTakes) {
  fs::create_directories(dir_.path() / "www/assets");
  std::ofstream(dir_.path() / "www/index.html") << "<!doctype html>";
  std::ofstream(dir_.path() / "www/index.html.gz") << "index-gz";
  std::ofstream(dir_.path() / "www/assets/app-1a2b.js") << "console.log(1)";
  std::ofstream(dir_.path() / "www/assets/app-1a2b.js.br") << "app-br";
  std::ofstream(dir_.path() / "www/assets/app-1a2b.js.gz") << "app-gz";
  start({"--static", (dir_.path() / "www").string()});

  struct Case {
    const char* path;
    const char* accept_encoding;  // nullptr: no header
    const char* body;
    const char* content_encoding;
  };
  // br is preferred to gzip when both are taken, and "*" also picks br. q=0 refuses an encoding,
  // and names match case-insensitively, so "BR;q=0" leaves gzip. Refusing everything with "*;q=0"
  // gives the plain file. The entry page has only a .gz sibling, so "br, gzip" gets gzip. A
  // fallback route asking only for br gets the plain page.
  const Case cases[] = {
      {"/assets/app-1a2b.js", nullptr, "console.log(1)", ""},
      {"/assets/app-1a2b.js", "gzip, deflate, br, zstd", "app-br", "br"},
      {"/assets/app-1a2b.js", "gzip", "app-gz", "gzip"},
      {"/assets/app-1a2b.js", "BR;q=0, gzip;q=0.5", "app-gz", "gzip"},
      {"/assets/app-1a2b.js", "*", "app-br", "br"},
      {"/assets/app-1a2b.js", "br;q=0.0, *;q=0", "console.log(1)", ""},
      {"/assets/app-1a2b.js", "identity", "console.log(1)", ""},
      {"/", "br, gzip", "index-gz", "gzip"},
      {"/orders/search", "br", "<!doctype html>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.accept_encoding ? c.accept_encoding : "(none)"));
    std::vector<std::string> headers;
    if (c.accept_encoding) headers.push_back(std::string("Accept-Encoding: ") + c.accept_encoding);
    auto reply = client_.fetch(base_ + c.path, {"GET", "", headers});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header("content-encoding"), c.content_encoding);
    // Vary is the same on every answer, compressed or not, so caches key on both headers.
    EXPECT_EQ(reply.header("vary"), "Accept-Encoding, Origin");
    const bool asset = std::string_view(c.path).starts_with("/assets/");
    EXPECT_EQ(reply.header("content-type"),
              asset ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8");
    EXPECT_EQ(reply.header("cache-control"), asset ? "public, max-age=31536000, immutable" : "no-cache");
  }
}

TEST_F(HttpTest, InstallersAreDownloadsFromTheirFolderOnly) {
  fs::create_directories(dir_.path() / "installers/old");
  // Several of the pieces the server sends at a time, with every byte value.
  std::string installer(300 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 131 % 251);
  const std::string signature = std::string(128, 'c') + "\n";
  std::ofstream(dir_.path() / "installers/setup.exe", std::ios::binary) << installer;
  std::ofstream(dir_.path() / "installers/setup.exe.sig") << signature;
  std::ofstream(dir_.path() / "secret.txt") << "do not serve";
  start({"--installers", (dir_.path() / "installers").string()});

  auto exe = client_.fetch(base_ + "/downloads/setup.exe");
  EXPECT_EQ(exe.status, 200);
  // Comparing inside EXPECT_TRUE keeps a failure from printing 300 KiB; the size is printed
  // instead.
  EXPECT_TRUE(exe.body == installer) << exe.body.size() << " bytes";
  // A declared length lets the client show its progress.
  EXPECT_EQ(exe.header("content-length"), std::to_string(installer.size()));
  EXPECT_EQ(exe.header("transfer-encoding"), "");
  EXPECT_EQ(exe.header("content-type"), "application/octet-stream");
  auto sig = client_.fetch(base_ + "/downloads/setup.exe.sig");
  EXPECT_EQ(sig.body, signature);
  EXPECT_EQ(sig.header("content-type"), "text/plain; charset=utf-8");
  auto head = client_.fetch(base_ + "/downloads/setup.exe", {"HEAD", "", {}});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(installer.size()));
  // The same connection goes on serving: no body followed the HEAD answer.
  auto after_head = client_.fetch(base_ + "/downloads/setup.exe.sig");
  // new_connections of 0 means the HEAD answer left the connection usable; stray body bytes would
  // have broken the next reply.
  EXPECT_EQ(after_head.new_connections, 0);
  EXPECT_EQ(after_head.body, signature);

  // Escapes from the folder, a missing file, a subfolder and an empty name are all 404; a POST to
  // a real file is 405.
  for (const char* path :
       {"/downloads/../secret.txt", "/downloads/old/../../secret.txt", "/downloads/%2e%2e/secret.txt",
        "/downloads/missing.exe", "/downloads/old", "/downloads/"}) {
    SCOPED_TRACE(path);
    auto reply = client_.fetch(base_ + path, {"GET", "", {}, true});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body.find("do not serve"), std::string::npos);
  }
  EXPECT_EQ(client_.fetch(base_ + "/downloads/setup.exe", {"POST", "", {}}).status, 405);
}

TEST_F(HttpTest, CorsAllowsTheAppOriginTheServiceItselfAndConfiguredOrigins) {
  start({"--allow-origin", "http://localhost:5173"});
  // Rebuilds the service's own origin, scheme plus host and port, from base_.
  std::string own = "http://" + base_.substr(7);
  for (const std::string& origin : {std::string("morvik://app"), own, std::string("http://localhost:5173")}) {
    SCOPED_TRACE(origin);
    auto preflight = client_.fetch(base_ + "/rpc/orders.create?batch=1",
                                   {"OPTIONS",
                                    "",
                                    {"Origin: " + origin, "Access-Control-Request-Method: POST",
                                     "Access-Control-Request-Headers: content-type"}});
    // A preflight from an allowed origin gets 204 and has that origin echoed back. A simple GET
    // from the same origin also gets it echoed.
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.header("access-control-allow-origin"), origin);
    EXPECT_NE(preflight.header("access-control-allow-headers").find("content-type"), std::string::npos);
    auto simple = client_.fetch(base_ + "/api/public/runtime-config", {"GET", "", {"Origin: " + origin}});
    EXPECT_EQ(simple.header("access-control-allow-origin"), origin);
  }
  auto foreign =
      client_.fetch(base_ + "/rpc/x",
                    {"OPTIONS", "", {"Origin: https://evil.example", "Access-Control-Request-Method: POST"}});
  // A preflight from an unlisted origin is refused outright with 403, while a simple GET from it
  // is answered but without an allow-origin header.
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.header("access-control-allow-origin"), "");
  auto plain =
      client_.fetch(base_ + "/api/public/runtime-config", {"GET", "", {"Origin: https://evil.example"}});
  EXPECT_EQ(plain.header("access-control-allow-origin"), "");
  // Bound to loopback, the service answers only loopback names: a page whose
  // DNS name was rebound to 127.0.0.1 gets nothing.
  EXPECT_EQ(client_.fetch(base_ + "/api/public/runtime-config", {"GET", "", {"Host: localhost"}}).status,
            200);
  EXPECT_EQ(
      client_.fetch(base_ + "/api/public/runtime-config", {"GET", "", {"Host: evil.example:80"}}).status,
      421);
}

TEST_F(HttpTest, OversizedBodiesAre413AndConnectionsAreKeptAlive) {
  start();
  auto first = client_.fetch(base_ + "/api/public/runtime-config");
  auto second = client_.fetch(base_ + "/api/public/runtime-config");
  EXPECT_EQ(first.new_connections, 1);
  EXPECT_EQ(second.new_connections, 0);  // the same connection served both

  // 2 << 20 is 2 MiB, above the body limit on every path tried here.
  std::string big(2 << 20, 'x');
  // An RPC caller gets the reason sealed, like any other procedure error.
  auto rpc = client_.fetch(base_ + "/rpc/sandbox.echoWrite?batch=1", {"POST", big, {}});
  // Even with batch=1 the error comes back as one sealed object, not a batch array.
  EXPECT_EQ(rpc.status, 413);
  auto error = transformer_.deserialize(rpc.json()["error"].get<std::string>()).to_json();
  EXPECT_EQ(error["message"], "Request body too large");
  EXPECT_EQ(error["data"]["code"], "PAYLOAD_TOO_LARGE");
  // An empty "Expect:" header stops libcurl from waiting for 100-continue, so the whole body is
  // sent. The chunked case checks that the limit also holds without a declared length.
  auto api = client_.fetch(base_ + "/api/presence", {"POST", big, {"Expect:"}});
  EXPECT_EQ(api.status, 413);
  EXPECT_EQ(api.json(), (nlohmann::json{{"error", "Request body too large"}}));
  auto chunked =
      client_.fetch(base_ + "/api/presence", {"POST", big, {"Transfer-Encoding: chunked", "Expect:"}});
  EXPECT_EQ(chunked.status, 413);
  // The service is still there.
  EXPECT_EQ(client_.fetch(base_ + "/api/public/runtime-config").status, 200);
}

TEST_F(HttpTest, StopsCleanlyOnSigtermAndLogsNoSecrets) {
  start({"--sandbox"});
  // The password travels only inside the sealed input. The log must not hold it, the key, a prefix
  // of the sealed text, the query's input, the mail address or the bearer token.
  std::string sealed = transformer_.serialize(Value::object({{"password", "hunter2"}}));
  std::string input = url::encode_component(nlohmann::json{{"0", sealed}}.dump());
  client_.fetch(base_ + "/rpc/sandbox.echo?batch=1&input=" + input);
  client_.fetch(base_ + "/api/sandbox/mail?to=someone%40example.com",
                {"GET", "", {"Authorization: Bearer tok-123"}});
  EXPECT_EQ(server_->stop(), 0);
  std::string log = server_->log();
  // The log records path and status of the call, and "stopped" once stop has ended the process
  // with status 0.
  EXPECT_NE(log.find("path=/rpc/sandbox.echo status=200"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  for (const std::string& secret : {kKey, sealed.substr(0, 40), std::string("input="), std::string("someone"),
                                    std::string("tok-123"), std::string("hunter2")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A body nested tens of thousands of levels deep is refused as a bad request
// before any reader walks it; the service goes on answering.
TEST_F(HttpTest, DeeplyNestedJsonBodiesAreBadRequestsAndTheServiceStaysUp) {
  start({"--sandbox"});
  // 90,000 levels, both as a bare array and as a member of an object, on every JSON endpoint;
  // after each refusal the service must still answer.
  const std::string deep = std::string(90'000, '[') + std::string(90'000, ']');
  const std::string deep_in_object =
      R"({"orderId":)" + std::string(90'000, '[') + std::string(90'000, ']') + "}";
  for (const char* path : {"/api/presence", "/api/orders/balance", "/api/orders/settle-wx",
                           "/api/support/reply", "/api/accsmarket/order", "/api/sandbox/pay"}) {
    for (const std::string& body : {deep, deep_in_object}) {
      SCOPED_TRACE(std::string(path) + (body == deep ? " array" : " object"));
      auto reply = client_.post(base_ + path, body);
      EXPECT_EQ(reply.status, 400);
      EXPECT_TRUE(reply.json().contains("error")) << reply.body;
      EXPECT_EQ(client_.get(base_ + "/api/public/runtime-config").status, 200);
    }
  }
  EXPECT_FALSE(server_->exited());
}

// A page of another origin may post text/plain or a form without asking
// first; a JSON endpoint takes only what says it is JSON.
TEST_F(HttpTest, JsonEndpointsTakeOnlyBodiesDeclaredAsJson) {
  start({"--sandbox"});
  const std::string body = R"({"visitorId":"v-1","path":"#/"})";
  struct Case {
    const char* content_type;
    long status;
  } cases[] = {
      {"application/json", 200},
      {"application/json; charset=utf-8", 200},
      {"Application/JSON", 200},
      {"text/plain", 415},
      {"text/plain;charset=UTF-8", 415},
      {"application/x-www-form-urlencoded", 415},
      {"multipart/form-data; boundary=x", 415},
      {"application/jsonp", 415},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_type);
    // The media type is matched case-insensitively and may carry parameters, but must be exactly
    // application/json: "application/jsonp" is refused. Every answer, 415 included, is JSON.
    auto reply = client_.post(base_ + "/api/presence", body, c.content_type);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
  }
  for (const char* path : {"/api/orders/balance", "/api/recharge/settle", "/api/orders/settle-wx",
                           "/api/support/reply", "/api/accsmarket/order", "/api/sandbox/pay"}) {
    SCOPED_TRACE(path);
    // Each of the other JSON endpoints also answers 415 to text/plain.
    EXPECT_EQ(client_.post(base_ + path, R"({"orderId":"1"})", "text/plain").status, 415);
  }
}

// The service's own pages: values never add markup, sections come and go whole.
TEST(HtmlTemplate, EscapesEveryValueAndKeepsOnlyTheSectionsAskedFor) {
  const std::string page =
      "<p title=\"{{title}}\">{{title}}</p>{{#paid}}<b>paid {{order}}</b>{{/paid}}"
      "{{#unpaid}}<form>{{order}}</form>{{/unpaid}}";
  // Values are escaped in both the attribute and the text, covering <, >, &, ' and ". A false
  // section is dropped whole along with the value inside it.
  EXPECT_EQ(http::render_html(page, {{"title", "<script>alert('x')</script> & \"more\""}, {"order", "A1"}},
                              {{"paid", true}, {"unpaid", false}}),
            "<p title=\"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot;\">"
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot;</p><b>paid A1</b>");
  // A value that looks like a placeholder is inserted as text and not expanded again.
  EXPECT_EQ(
      http::render_html(page, {{"title", "t"}, {"order", "{{title}}"}}, {{"paid", false}, {"unpaid", true}}),
      "<p title=\"t\">t</p><form>{{title}}</form>");
  // A template and its caller that disagree are a fault, not a page.
  EXPECT_THROW(http::render_html("{{missing}}", {}), std::logic_error);
  EXPECT_THROW(http::render_html("{{#open}}x", {}, {{"open", true}}), std::logic_error);
}

// The server layer on its own: a streamed response goes out chunk by chunk,
// and stopping waits for it to finish.
TEST(HttpServer, StreamsChunkedEventsAndFinishesThemWhenStopping) {
  std::promise<void> first_sent;
  http::ServerOptions options;
  options.port = 0;
  // The producer sends one event, signals the promise, then sleeps 200 ms before sending two more.
  // stop is therefore called while the response is still being written.
  http::HttpServer server(options, [&](const http::HttpRequest&) {
    http::HttpResponse response;
    response.set_header("Content-Type", "text/event-stream");
    response.stream = [&](http::ChunkWriter& writer) {
      writer.write_event({{"n", 1}});
      first_sent.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      writer.write_event({{"n", 2}});
      writer.write_event({{"n", 3}});
    };
    return response;
  });
  std::thread runner([&] { server.run(); });
  // The client runs on its own thread because fetch blocks until the streamed body ends.
  auto reply = std::async(std::launch::async, [&] {
    HttpClient client;
    return client.fetch("http://" + server.bound_address() + "/chat");
  });
  // Waiting for the first event makes sure stop comes after the request is being answered, not
  // before it arrived.
  first_sent.get_future().wait();
  server.stop();
  Reply streamed = reply.get();
  runner.join();
  EXPECT_EQ(streamed.status, 200);
  EXPECT_EQ(streamed.header("transfer-encoding"), "chunked");
  // Each write_event wrote "data: " plus the JSON and a blank line. All three are present, so stop
  // let the stream finish.
  EXPECT_EQ(streamed.body, "data: {\"n\":1}\n\ndata: {\"n\":2}\n\ndata: {\"n\":3}\n\n");
}

}  // namespace
}  // namespace morvik
