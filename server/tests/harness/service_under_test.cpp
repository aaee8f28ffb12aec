/*
 * Runs the service in-process on an ephemeral port over a fresh migrated database in a temporary
 * directory, with the test payload key, and drives it with an HttpClient. The database and
 * transformer are built before the service, which receives both; the server runs on its own thread
 * until the destructor stops and joins it. query and mutation send one call as a sealed batch
 * entry under "0" and open answers back into plain JSON; sign-in helpers read the six-digit code
 * from the mail outbox, and a stored Authorization header is added when no token is passed.
 */
#include "harness/service_under_test.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "store/mail_outbox.hpp"
#include "store/schema.hpp"
#include "util/url_codec.hpp"

namespace morvik::test {

service::ServiceConfig ServiceUnderTest::sandbox() {
  service::ServiceConfig config;
  // A config with sandbox set and every other field left at its default.
  config.sandbox = true;
  return config;
}

namespace {
service::ServiceConfig with_data_dirs(service::ServiceConfig config, const TempDir& dir) {
  // Fills the chat images directory under the temporary directory only when the caller left it
  // empty.
  if (config.chat_images_dir.empty()) config.chat_images_dir = dir.path() / "chat-images";
  return config;
}
}  // namespace

ServiceUnderTest::ServiceUnderTest(service::ServiceConfig config)
    : db_(dir_.file(), store::migrations()),
      transformer_(*channel::PayloadKey::from_hex(kPayloadKey)),
      service_(
          std::make_unique<service::Service>(with_data_dirs(std::move(config), dir_), db_, transformer_)) {
  http::ServerOptions options;
  // Port 0 lets the system choose; the chosen address is read back through bound_address.
  options.port = 0;
  options.body_limit_by_path = service_->body_limits();
  server_ = std::make_unique<http::HttpServer>(
      options, [this](const http::HttpRequest& request) { return service_->handle(request); });
  runner_ = std::thread([this] { server_->run(); });
  base_ = "http://" + server_->bound_address();
  service_->set_bound_address(server_->bound_address());
  // The service learns its address and origin only after the server has bound them.
  service_->set_local_origin(base_);
}

ServiceUnderTest::~ServiceUnderTest() {
  server_->stop();
  runner_.join();
}

nlohmann::json ServiceUnderTest::open(const Reply& reply) const {
  auto body = reply.json_or_discarded();
  // A well-formed answer is a one-element batch array; any other shape records a failure and
  // returns {"error": null}.
  EXPECT_TRUE(body.is_array() && body.size() == 1) << reply.body;
  if (!body.is_array() || body.empty()) return {{"error", nullptr}};
  const auto& answer = body[0];
  // Success carries the sealed text under result.data, failure a sealed text under error; both are
  // opened and turned into handler JSON.
  if (answer.contains("result"))
    return {{"data", transformer_.deserialize(answer["result"]["data"].get<std::string>()).to_json()}};
  return {{"error", transformer_.deserialize(answer["error"].get<std::string>()).to_json()}};
}

void ServiceUnderTest::sign_in_staff(const std::string& email) {
  auto& staff = service_->staff();
  staff.ensure_code_member(email);
  // The bearer header is kept and sent by later calls that pass no explicit token.
  authorization_ = "Authorization: Bearer " + staff.open_session(staff.member(email)->id);
}

std::vector<std::string> ServiceUnderTest::headers_for(const std::string& staff_token) const {
  std::vector<std::string> headers;
  // An explicit token takes precedence over the stored staff session.
  if (!staff_token.empty())
    headers.push_back("Authorization: Bearer " + staff_token);
  else if (!authorization_.empty())
    headers.push_back(authorization_);
  return headers;
}

nlohmann::json ServiceUnderTest::query(const std::string& path, const structured::Value& input,
                                       const std::string& staff_token) {
  // The sealed input sits under key "0" of the batch object and is URL-encoded into the query
  // string.
  std::string inputs = nlohmann::json{{"0", transformer_.serialize(input)}}.dump();
  return open(client_.fetch(url("/rpc/" + path + "?batch=1&input=" + url::encode_component(inputs)),
                            {"GET", "", headers_for(staff_token)}));
}

nlohmann::json ServiceUnderTest::mutation(const std::string& path, const structured::Value& input,
                                          const std::string& staff_token,
                                          const std::vector<std::string>& extra_headers) {
  std::vector<std::string> headers = headers_for(staff_token);
  headers.insert(headers.end(), extra_headers.begin(), extra_headers.end());
  // Content-Type is added after the extra headers, so callers cannot replace it through
  // extra_headers.
  headers.push_back("Content-Type: application/json");
  return open(client_.fetch(url("/rpc/" + path + "?batch=1"),
                            {"POST", nlohmann::json{{"0", transformer_.serialize(input)}}.dump(), headers}));
}

std::string ServiceUnderTest::mailed_code(const std::string& to) {
  auto mails = store::MailOutbox(db_).sent_to(to, 1);
  std::smatch match;
  // Takes the first standalone run of six digits in the first mail that sent_to returns, or ""
  // when there is none.
  if (mails.empty() || !std::regex_search(mails.front().text, match, std::regex(R"(\b\d{6}\b)"))) return "";
  return match.str();
}

std::string ServiceUnderTest::customer_token(const std::string& email) {
  mutation("account.requestLoginCode", structured::Value::object({{"email", email}, {"locale", "en"}}));
  auto signed_in = mutation("account.verifyLoginCode",
                            structured::Value::object({{"email", email}, {"code", mailed_code(email)}}));
  // value() yields "" when verification fails or gives no token.
  return signed_in["data"].value("token", "");
}

std::string ServiceUnderTest::staff_token(const std::string& email) {
  // The admin sign-in endpoints take and answer plain JSON, not sealed batch input.
  EXPECT_EQ(client_.post_json(url("/api/admin/send-code"), {{"email", email}}).status, 200);
  Reply reply = client_.post_json(url("/api/admin/login"), {{"email", email}, {"code", mailed_code(email)}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.json_or_discarded().value("token", "");
}

}  // namespace morvik::test
