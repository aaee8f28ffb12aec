// The whole service in this process, over its own database file, served on
// a free loopback port by the real HTTP server; procedures are called the way
// the front end calls them (sealed, batched).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "channel/payload_transformer.hpp"
#include "harness/http_client.hpp"
#include "harness/server_process.hpp"
#include "harness/temp_dir.hpp"
#include "http/http_server.hpp"
#include "service/service.hpp"
#include "store/database.hpp"

namespace morvik::test {

class ServiceUnderTest {
 public:
  // With --sandbox (the demo shop) unless the config says otherwise.
  static service::ServiceConfig sandbox();
  explicit ServiceUnderTest(service::ServiceConfig config = sandbox());
  ~ServiceUnderTest();

  store::Database& db() { return db_; }
  service::Service& service() { return *service_; }
  const channel::PayloadTransformer& transformer() const { return transformer_; }
  // "http://127.0.0.1:PORT" and an address below it.
  const std::string& base() const { return base_; }
  std::string url(std::string_view path) const { return base_ + std::string(path); }

  // One call as the front end makes it: {"data": value} or {"error": shape};
  // the console's calls carry "Bearer <admin token>" as `authorization`.
  nlohmann::json query(const std::string& path, const structured::Value& input,
                       const std::string& authorization = {});
  nlohmann::json mutation(const std::string& path, const structured::Value& input,
                          const std::string& authorization = {});

 private:
  nlohmann::json open(const Reply& reply) const;

  TempDir dir_;
  store::Database db_;
  channel::PayloadTransformer transformer_;
  std::unique_ptr<service::Service> service_;
  std::unique_ptr<http::HttpServer> server_;
  std::thread runner_;
  std::string base_;
  HttpClient client_;
};

}  // namespace morvik::test
