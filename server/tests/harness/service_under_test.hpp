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

  // Makes `email` a staff member and sends their admin token as the
  // console does (a bearer header) with every later call.
  void sign_in_staff(const std::string& email);
  void sign_out_staff() { authorization_.clear(); }
  // The header sign_in_staff made, for plain endpoints.
  const std::string& authorization() const { return authorization_; }

  // One call as the front end makes it: {"data": value} or {"error": shape}.
  // A console call carries the staff token as a bearer header: `staff_token`
  // when given, else the one of sign_in_staff.
  nlohmann::json query(const std::string& path, const structured::Value& input,
                       const std::string& staff_token = {});
  nlohmann::json mutation(const std::string& path, const structured::Value& input,
                          const std::string& staff_token = {},
                          const std::vector<std::string>& extra_headers = {});

  // The newest six-digit code mailed to `to`; empty when none was.
  std::string mailed_code(const std::string& to);
  // A signed-in customer's session token, by mailed code.
  std::string customer_token(const std::string& email);
  // A console token of `email`, which must be one of the config's staff_emails.
  std::string staff_token(const std::string& email);

 private:
  nlohmann::json open(const Reply& reply) const;
  std::vector<std::string> headers_for(const std::string& staff_token) const;

  TempDir dir_;
  store::Database db_;
  channel::PayloadTransformer transformer_;
  std::unique_ptr<service::Service> service_;
  std::unique_ptr<http::HttpServer> server_;
  std::thread runner_;
  std::string base_;
  HttpClient client_;
  std::string authorization_;  // "Authorization: Bearer ..." or empty
};

}  // namespace morvik::test
