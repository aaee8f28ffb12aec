#include "harness/service_under_test.hpp"

#include <gtest/gtest.h>

#include "store/schema.hpp"
#include "util/url_codec.hpp"

namespace morvik::test {

service::ServiceConfig ServiceUnderTest::sandbox() {
  service::ServiceConfig config;
  config.sandbox = true;
  return config;
}

ServiceUnderTest::ServiceUnderTest(service::ServiceConfig config)
    : db_(dir_.file(), store::migrations()),
      transformer_(*channel::PayloadKey::from_hex(kPayloadKey)),
      service_(std::make_unique<service::Service>(std::move(config), db_, transformer_)) {
  http::ServerOptions options;
  options.port = 0;
  options.body_limit_by_path = service_->body_limits();
  server_ = std::make_unique<http::HttpServer>(
      options, [this](const http::HttpRequest& request) { return service_->handle(request); });
  runner_ = std::thread([this] { server_->run(); });
  base_ = "http://" + server_->bound_address();
  service_->set_bound_address(server_->bound_address());
  service_->set_local_origin(base_);
}

ServiceUnderTest::~ServiceUnderTest() {
  server_->stop();
  runner_.join();
}

nlohmann::json ServiceUnderTest::open(const Reply& reply) const {
  auto body = reply.json_or_discarded();
  EXPECT_TRUE(body.is_array() && body.size() == 1) << reply.body;
  if (!body.is_array() || body.empty()) return {{"error", nullptr}};
  const auto& answer = body[0];
  if (answer.contains("result"))
    return {{"data", transformer_.deserialize(answer["result"]["data"].get<std::string>()).to_json()}};
  return {{"error", transformer_.deserialize(answer["error"].get<std::string>()).to_json()}};
}

namespace {

std::vector<std::string> headers_for(const std::string& authorization) {
  if (authorization.empty()) return {};
  return {"Authorization: " + authorization};
}

}  // namespace

nlohmann::json ServiceUnderTest::query(const std::string& path, const structured::Value& input,
                                       const std::string& authorization) {
  std::string inputs = nlohmann::json{{"0", transformer_.serialize(input)}}.dump();
  return open(client_.fetch(url("/rpc/" + path + "?batch=1&input=" + url::encode_component(inputs)),
                            {"GET", "", headers_for(authorization)}));
}

nlohmann::json ServiceUnderTest::mutation(const std::string& path, const structured::Value& input,
                                          const std::string& authorization) {
  auto headers = headers_for(authorization);
  headers.push_back("Content-Type: application/json");
  return open(client_.fetch(url("/rpc/" + path + "?batch=1"),
                            {"POST", nlohmann::json{{"0", transformer_.serialize(input)}}.dump(), headers}));
}

}  // namespace morvik::test
