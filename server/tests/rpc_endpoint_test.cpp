// Batch dispatch: every call gets its own answer, whatever the others do.
#include "rpc/rpc_endpoint.hpp"

#include <gtest/gtest.h>

#include "rpc/rpc_error.hpp"

namespace morvik::rpc {
namespace {

using structured::Value;

class RpcEndpointTest : public ::testing::Test {
 protected:
  RpcEndpointTest()
      : transformer_(*channel::PayloadKey::from_hex(std::string(64, '7'))),
        endpoint_(registry_, transformer_) {
    registry_.query("test.echo", [](const Call& call) { return call.input; });
    registry_.mutation("test.save", [](const Call& call) {
      return Value(nlohmann::json{{"saved", call.json().value("name", "")},
                                  {"auth", std::string(call.authorization)}});
    });
    registry_.query("test.conflict",
                    [](const Call&) -> Value { throw RpcError(ErrorCode::Conflict, "Sold out"); });
    registry_.query("test.crash", [](const Call&) -> Value {
      throw std::runtime_error("SQLITE_CORRUPT at /var/secret.db");
    });
  }

  std::string sealed(const Value& v) { return transformer_.serialize(v); }
  std::string input_query(const nlohmann::json& inputs) {
    std::string text = inputs.dump();
    std::string encoded;
    for (unsigned char c : text) {
      if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
        encoded += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
      }
    }
    return "batch=1&input=" + encoded;
  }

  // The opened answer of each call: {"data": value} or {"error": shape}.
  std::vector<nlohmann::json> open_all(const RpcResponse& response) {
    auto body = nlohmann::json::parse(response.body);
    EXPECT_TRUE(body.is_array()) << response.body;
    std::vector<nlohmann::json> out;
    for (const auto& element : body) {
      if (element.contains("result"))
        out.push_back(
            {{"data", transformer_.deserialize(element["result"]["data"].get<std::string>()).to_json()}});
      else
        out.push_back({{"error", transformer_.deserialize(element["error"].get<std::string>()).to_json()}});
    }
    return out;
  }

  ProcedureRegistry registry_;
  channel::PayloadTransformer transformer_;
  RpcEndpoint endpoint_;
};

nlohmann::json error_shape(const char* message, int code, const char* name, int status, const char* path) {
  return {{"error",
           {{"message", message},
            {"code", code},
            {"data", {{"code", name}, {"httpStatus", status}, {"path", path}}}}}};
}

TEST_F(RpcEndpointTest, MixedBatchAnswersEachCallOnItsOwn) {
  std::string query = input_query({{"0", sealed(Value::object({{"limit", 20}}))},
                                   {"2", sealed(Value())},
                                   {"3", "00ff"},
                                   {"4", sealed(Value())},
                                   {"5", sealed(Value())}});
  auto response = endpoint_.handle(
      {"GET", "test.echo,nope.missing,test.save,test.echo,test.conflict,test.crash", query, "", ""});
  EXPECT_EQ(response.status, 207);
  auto answers = open_all(response);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0], (nlohmann::json{{"data", {{"limit", 20}}}}));
  EXPECT_EQ(answers[1], error_shape("No procedure found on path \"nope.missing\"", -32004, "NOT_FOUND", 404,
                                    "nope.missing"));
  EXPECT_EQ(answers[2], error_shape("Unsupported GET-request to mutation procedure at path \"test.save\"",
                                    -32005, "METHOD_NOT_SUPPORTED", 405, "test.save"));
  EXPECT_EQ(answers[3], error_shape("Invalid input", -32600, "BAD_REQUEST", 400, "test.echo"));
  EXPECT_EQ(answers[4], error_shape("Sold out", -32009, "CONFLICT", 409, "test.conflict"));
  // Internal failures say nothing about themselves.
  EXPECT_EQ(answers[5],
            error_shape("Internal server error", -32603, "INTERNAL_SERVER_ERROR", 500, "test.crash"));
}

TEST_F(RpcEndpointTest, MutationsArePostedWithTheBodyAndSeeTheAuthorizationHeader) {
  std::string body = nlohmann::json{{"0", sealed(Value::object({{"name", "ada"}}))}}.dump();
  auto response = endpoint_.handle({"POST", "test.save", "batch=1", body, "Bearer t0k"});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(open_all(response)[0], (nlohmann::json{{"data", {{"saved", "ada"}, {"auth", "Bearer t0k"}}}}));

  auto wrong_kind = endpoint_.handle({"POST", "test.echo", "batch=1", body, ""});
  EXPECT_EQ(wrong_kind.status, 405);
  EXPECT_EQ(open_all(wrong_kind)[0]["error"]["data"]["code"], "METHOD_NOT_SUPPORTED");
}

TEST_F(RpcEndpointTest, EchoKeepsEveryStructuredTypeAndPercentEncodedPaths) {
  Value rich = Value::object({{"when", Value::date(1709214330123)},
                              {"big", Value::big_int("123456789012345678901234567890")},
                              {"m", Value::map({{Value(1), Value::set({Value(), Value("x")})}})}});
  auto response =
      endpoint_.handle({"GET", "test.echo%2Ctest.echo", input_query({{"0", sealed(rich)}}), "", ""});
  auto body = nlohmann::json::parse(response.body);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(structured::encode(transformer_.deserialize(body[0]["result"]["data"].get<std::string>())),
            structured::encode(rich));
  // A call without an input element gets undefined.
  EXPECT_TRUE(transformer_.deserialize(body[1]["result"]["data"].get<std::string>()).is_undefined());
}

TEST_F(RpcEndpointTest, UnusableRequestInputFailsEveryCallOfTheBatch) {
  struct Case {
    const char* name;
    std::string query;
    const char* code;
  } cases[] = {
      {"input not JSON", "batch=1&input=%7Bnope", "PARSE_ERROR"},
      {"input not an object", "batch=1&input=%5B%5D", "BAD_REQUEST"},
      {"input element not text", "batch=1&input=%7B%220%22%3A5%2C%221%22%3A5%7D", "BAD_REQUEST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answers = open_all(endpoint_.handle({"GET", "test.echo,test.echo", c.query, "", ""}));
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& answer : answers) EXPECT_EQ(answer["error"]["data"]["code"], c.code);
  }
}

TEST_F(RpcEndpointTest, OversizedBatchesAndOtherMethodsGetOneErrorForAll) {
  std::string paths = "test.echo";
  for (int i = 0; i < 100; ++i) paths += ",test.echo";
  auto too_many = endpoint_.handle({"GET", paths, "batch=1", "", ""});
  EXPECT_EQ(too_many.status, 413);
  auto body = nlohmann::json::parse(too_many.body);
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(transformer_.deserialize(body["error"].get<std::string>()).to_json()["code"], -32013);

  auto put = endpoint_.handle({"PUT", "test.echo", "batch=1", "", ""});
  EXPECT_EQ(put.status, 405);
}

TEST_F(RpcEndpointTest, SingleCallsWithoutBatchFlagAnswerOneObject) {
  auto response = endpoint_.handle({"GET", "test.echo", "input=%22" + sealed(Value(5)) + "%22", "", ""});
  auto body = nlohmann::json::parse(response.body);
  ASSERT_TRUE(body.is_object()) << response.body;
  EXPECT_EQ(transformer_.deserialize(body["result"]["data"].get<std::string>()).as_number(), 5);
}

}  // namespace
}  // namespace morvik::rpc
