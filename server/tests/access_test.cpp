// Who may call what: every customer-only and staff-only registration of the
// real service is refused to callers without a working token, before its
// handler runs; and the registry is the one the front end reads from
// contract/procedures.json.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "harness/service_under_test.hpp"
#include "rpc/rpc_error.hpp"

namespace morvik {
namespace {

using access::Access;
using structured::Value;

constexpr const char* kStaffEmail = "ops@example.com";
constexpr const char* kLeaverEmail = "leaver@example.com";  // signs out before the checks

service::ServiceConfig with_staff() {
  service::ServiceConfig config = test::ServiceUnderTest::sandbox();
  // Both addresses are staff, so the leaver's token is a working console token until it is signed
  // out.
  config.staff_emails = {kStaffEmail, kLeaverEmail};
  return config;
}

class AccessTest : public ::testing::Test {
 protected:
  // Each test gets a fresh service built from this config.
  test::ServiceUnderTest service_{with_staff()};
};

TEST_F(AccessTest, CustomerAndStaffProceduresRefuseCallersWithoutAWorkingTokenBeforeTheirHandler) {
  // No token, an empty one, one of the wrong type, one nobody was given; a
  // staff procedure also sees garbage and missing bearer headers.
  struct Attempt {
    const char* name;
    Value input;
    std::string authorization;
  };
  // Each attempt pairs a procedure input with an authorization header, so a token arriving either
  // way is tried at once.
  const Attempt attempts[] = {
      {"no input", Value(), ""},
      {"no token", Value::object({{"limit", 20}}), ""},
      {"empty token", Value::object({{"sessionToken", ""}}), "Bearer "},
      {"token of the wrong type", Value::object({{"sessionToken", 12}}), "Basic abc"},
      {"unknown token", Value::object({{"sessionToken", std::string(64, 'a')}}), "Bearer garbage"},
      {"garbage token", Value::object({{"sessionToken", "garbage"}}), "bearer " + std::string(64, 'b')},
  };
  int guarded = 0;
  for (const auto& [path, procedure] : service_.service().procedures().procedures()) {
    if (procedure.access == Access::Public) continue;
    ++guarded;
    bool ran = false;
    // The sentinel keeps the real registration's kind and access but swaps in a handler that only
    // records that it ran, so only the gate is exercised and no real handler has side effects.
    rpc::Procedure sentinel{procedure.kind, procedure.access, [&ran](const rpc::Call&) {
                              ran = true;
                              return Value();
                            }};
    for (const auto& attempt : attempts) {
      SCOPED_TRACE(path + ": " + attempt.name);
      try {
        // Reaching the next line means the gate let the call through.
        rpc::run_call(sentinel, path, attempt.input, service_.service().gate(), attempt.authorization);
        ADD_FAILURE() << "let in";
      } catch (const rpc::RpcError& e) {
        EXPECT_EQ(e.code(), rpc::ErrorCode::Unauthorized);
        EXPECT_FALSE(e.message().empty());
      }
      EXPECT_FALSE(ran);
    }
  }
  // A floor on the number of guarded registrations, so an empty or misread registry can't pass the
  // loop without checking anything.
  EXPECT_GE(guarded, 6) << "the account procedures behind a login are customer-only";
}

TEST_F(AccessTest, CustomerAndStaffEndpointsRefuseCallersWithoutAWorkingTokenBeforeTheirHandler) {
  // Even a body that isn't an object, or one with a token nobody was given, must get 401 before
  // any handler.
  const std::pair<const char*, std::string> bodies[] = {
      {"no token", "{}"},
      {"not an object", "[]"},
      {"garbage token", R"({"sessionToken":"garbage","orderId":"R1"})"},
      {"unknown token", R"({"sessionToken":")" + std::string(64, 'c') + R"("})"},
  };
  int guarded = 0;
  for (const http::Route& route : service_.service().routes().routes()) {
    if (route.access == Access::Public) continue;
    ++guarded;
    bool ran = false;
    auto sentinel = [&ran](const http::Call&) {
      ran = true;
      return http::HttpResponse::json(200, nlohmann::json::object());
    };
    for (const auto& [name, body] : bodies) {
      SCOPED_TRACE(route.method + " " + route.path + ": " + name);
      http::HttpRequest request;
      request.method = route.method;
      // A prefix route gets a path one character past its prefix, so it matches as a real request
      // would.
      request.path = route.prefix ? route.path + "x" : route.path;
      // Every request also carries a bearer header that names no issued token.
      request.headers = {{"content-type", "application/json"}, {"authorization", "Bearer garbage"}};
      request.body = body;
      http::HttpResponse response = service_.service().routes().run(route, sentinel, request);
      EXPECT_EQ(response.status, 401);
      EXPECT_TRUE(nlohmann::json::parse(response.body).contains("error")) << response.body;
      EXPECT_FALSE(ran);
    }
  }
  EXPECT_GE(guarded, 2) << "the balance purchase and the recharge check are customer-only";
}

// Staff-only registrations let in a working console token and nothing else:
// not a customer's session token, not a token signed out, not garbage.
TEST_F(AccessTest, StaffRegistrationsAdmitOnlyAWorkingConsoleToken) {
  const std::string customer = service_.customer_token("buyer@example.com");
  const std::string staff = service_.staff_token(kStaffEmail);
  ASSERT_FALSE(customer.empty());
  ASSERT_FALSE(staff.empty());
  // First a working staff token, then logged out through the real HTTP endpoint, so its refusal
  // below tests sign-out.
  const std::string signed_out = service_.staff_token(kLeaverEmail);
  test::HttpClient client;
  ASSERT_EQ(
      client.fetch(service_.url("/api/admin/logout"), {"POST", "", {"Authorization: Bearer " + signed_out}})
          .status,
      200);
  const std::pair<const char*, std::string> refused[] = {
      {"no header", ""},
      {"customer token", "Bearer " + customer},
      {"customer token without scheme", customer},
      {"garbage", "Bearer garbage"},
      {"signed-out token", "Bearer " + signed_out},
  };

  int guarded = 0;
  // check counts the registration, requires every refused header to be turned away and requires
  // the working staff token to be let in, so a registration that refuses everyone fails too.
  auto check = [&](const std::string& name, const std::function<bool(const std::string&)>& admitted) {
    ++guarded;
    for (const auto& [label, authorization] : refused) {
      SCOPED_TRACE(name + ": " + label);
      EXPECT_FALSE(admitted(authorization));
    }
    EXPECT_TRUE(admitted("Bearer " + staff)) << name;
  };
  for (const auto& [path, procedure] : service_.service().procedures().procedures()) {
    if (procedure.access != Access::Staff) continue;
    check(path, [&](const std::string& authorization) {
      bool ran = false;
      rpc::Procedure sentinel{procedure.kind, procedure.access, [&ran](const rpc::Call&) {
                                ran = true;
                                return Value();
                              }};
      try {
        // The input holds the customer's session token, so the call may be admitted only by the
        // authorization header, never by that token.
        rpc::run_call(sentinel, path, Value::object({{"sessionToken", customer}}), service_.service().gate(),
                      authorization);
      } catch (const rpc::RpcError& e) {
        EXPECT_EQ(e.code(), rpc::ErrorCode::Unauthorized);
      }
      return ran;
    });
  }
  for (const http::Route& route : service_.service().routes().routes()) {
    if (route.access != Access::Staff) continue;
    check(route.method + " " + route.path, [&](const std::string& authorization) {
      bool ran = false;
      auto sentinel = [&ran](const http::Call&) {
        ran = true;
        return http::HttpResponse::json(200, nlohmann::json::object());
      };
      http::HttpRequest request;
      request.method = route.method;
      request.path = route.prefix ? route.path + "x" : route.path;
      request.headers = {{"content-type", "application/json"}};
      // With an empty authorization the header is left out entirely, which is the "no header"
      // case.
      if (!authorization.empty()) request.headers.emplace_back("authorization", authorization);
      request.body = R"({"sessionToken":")" + customer + R"("})";
      http::HttpResponse response = service_.service().routes().run(route, sentinel, request);
      // A refused call must answer 401 and an admitted one the sentinel's 200.
      EXPECT_EQ(response.status, ran ? 200 : 401) << response.body;
      return ran;
    });
  }
  EXPECT_GE(guarded, 1) << "the console's own endpoints are staff-only";
}

// The front end's procedure bindings are checked against the same file.
TEST_F(AccessTest, TheRegistryIsTheContractFile) {
  // Read as ordered JSON so the file's member order survives for the sort check below.
  std::ifstream file(MORVIK_CONTRACT_DIR "/procedures.json");
  ASSERT_TRUE(file) << "contract/procedures.json";
  auto contract = nlohmann::ordered_json::parse(file);
  nlohmann::ordered_json registered = nlohmann::ordered_json::object();
  // Each registration becomes {kind, access} under its path, using the names kind_name and
  // access_name give.
  for (const auto& [path, procedure] : service_.service().procedures().procedures())
    registered[path] = {{"kind", rpc::kind_name(procedure.kind)},
                        {"access", access::access_name(procedure.access)}};
  EXPECT_EQ(contract, registered) << "registered:\n" << registered.dump(2);
  // Sorted by name, so the file reads the same whichever side writes it.
  std::string previous;
  for (const auto& [path, unused] : contract.items()) {
    // previous starts empty, so each path must be non-empty and sort strictly after the one
    // before, which also rules out duplicates.
    EXPECT_LT(previous, path);
    previous = path;
  }
}

}  // namespace
}  // namespace morvik
