// Batch dispatch: every call gets its own answer, whatever the others do.
#include "rpc/rpc_endpoint.hpp"

#include <gtest/gtest.h>

#include "rpc/rpc_error.hpp"
#include "shop/refusal.hpp"

namespace morvik::rpc {
namespace {

using access::Access;
using structured::Value;

// Customer 7 logs in with "good-token"; staff member 1 with "staff-token".
class OneStaffMember : public shop::StaffVerifier {
 public:
  // Only "staff-token" is recognised, as staff member 1; every other token, including the
  // customer's "good-token", yields no staff member, which the cases where one credential is
  // offered for the other rely on.
  std::optional<shop::StaffMember> verify(std::string_view token) const override {
    if (token == "staff-token") return shop::StaffMember{1, "ops@example.com"};
    return std::nullopt;
  }
};

// One procedure for each kind of outcome: echo, a mutation that reads its input and the
// authorization header, field checks, a conflict, a refusal, a crash, and two gated procedures
// that count their runs in handled_.
class RpcEndpointTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: gate_ is given staff_, and endpoint_ is given
  // registry_, gate_ and transformer_, so each of these must stay declared before the member that
  // uses it. Procedures are registered in the body, after endpoint_ already exists.
  RpcEndpointTest()
      : transformer_(*channel::PayloadKey::from_hex(std::string(64, '7'))),
        gate_(
            [](const std::string& token) -> std::optional<shop::Customer> {
              // The customer lookup accepts only "good-token" and answers customer 7; any other
              // session token yields no customer.
              if (token == "good-token") return shop::Customer{7, "c@example.com", 1999, true};
              return std::nullopt;
            },
            staff_),
        endpoint_(registry_, gate_, transformer_) {
    // Returns the call's decoded input unchanged; a call with no input element echoes undefined,
    // as the echo test shows.
    registry_.query("test.echo", Access::Public, [](const Call& call) { return call.value; });
    // A mutation, so GET calls to it are refused; it reports the name (empty when absent) and the
    // authorization header as it arrived.
    registry_.mutation("test.save", Access::Public, [](const Call& call) {
      return Value(nlohmann::json{{"saved", call.input.optional_text("name", 20).value_or("")},
                                  {"auth", std::string(call.authorization)}});
    });
    // The fields are read in this order and the first failing read ends the call with BAD_REQUEST,
    // so the order decides which message a case sees: with a valid email and num 11, the integer
    // check is the one that fails.
    registry_.mutation("test.order", Access::Public, [](const Call& call) {
      call.input.text("email", 254);
      call.input.integer("num", 1, 10);
      call.input.optional_text("note", 5);
      return Value(true);
    });
    // An RpcError keeps its own message and maps its code, here to CONFLICT and HTTP 409.
    registry_.query("test.conflict", Access::Public,
                    [](const Call&) -> Value { throw RpcError(ErrorCode::Conflict, "Sold out"); });
    // A shop::Refusal keeps its message and becomes PRECONDITION_FAILED with HTTP 412.
    registry_.query("test.refused", Access::Public, [](const Call&) -> Value {
      throw shop::Refusal(shop::Reason::insufficient_balance, "Not enough");
    });
    // Any other exception is answered with a generic internal error; the test checks that the
    // exception's text does not appear in the answer.
    registry_.query("test.crash", Access::Public, [](const Call&) -> Value {
      throw std::runtime_error("SQLITE_CORRUPT at /var/secret.db");
    });
    // Customer-only; handled_ counts its runs so a test can prove the gate stopped a call before
    // the handler.
    registry_.query("test.mine", Access::Customer, [this](const Call& call) {
      ++handled_;
      return Value(nlohmann::json{{"customer", call.customer().id}});
    });
    // Staff-only and a mutation, so it is reached by POST; it answers with the email of the staff
    // member the gate found.
    registry_.mutation("test.console", Access::Staff, [this](const Call& call) {
      ++handled_;
      return Value(nlohmann::json{{"staff", call.staff().email}});
    });
  }

  // Seals a value with the same transformer the endpoint uses, giving the text a client would send
  // for one call.
  std::string sealed(const Value& v) { return transformer_.serialize(v); }
  // Builds the query of a batched GET: the inputs object keyed by call index, dumped to JSON and
  // percent-encoded. Letters, digits and -_.!~*'() are kept as they are, so '{' becomes %7B and
  // '"' becomes %22.
  std::string input_query(const nlohmann::json& inputs) {
    std::string text = inputs.dump();
    std::string encoded;
    for (unsigned char c : text) {
      if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
        encoded += static_cast<char>(c);
      } else {
        // Room for '%', two hex digits and the terminator.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
      }
    }
    return "batch=1&input=" + encoded;
  }

  // The opened answer of each call: {"data": value} or {"error": shape}.
  std::vector<nlohmann::json> open_all(const RpcResponse& response) {
    // A batch answer is an array with one element per call, either result.data or error, each
    // holding sealed text that is opened here.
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
  OneStaffMember staff_;
  access::Gate gate_;
  RpcEndpoint endpoint_;
  // Counts the runs of the gated handlers.
  int handled_ = 0;
};

// The opened error a call should get: message, numeric code, and data carrying the code's name,
// the HTTP status and the call's path.
nlohmann::json error_shape(const char* message, int code, const char* name, int status, const char* path) {
  return {{"error",
           {{"message", message},
            {"code", code},
            {"data", {{"code", name}, {"httpStatus", status}, {"path", path}}}}}};
}

// Inputs are keyed by call index: call 1 has no element, and call 2's element is text that is not
// a sealed payload.
TEST_F(RpcEndpointTest, MixedBatchAnswersEachCallOnItsOwn) {
  std::string query = input_query({{"0", sealed(Value::object({{"limit", 20}}))},
                                   {"2", sealed(Value())},
                                   {"3", "00ff"},
                                   {"4", sealed(Value())},
                                   {"5", sealed(Value())}});
  // The request's fields are method, comma-separated paths, query, body and authorization header.
  auto response = endpoint_.handle(
      {"GET", "test.echo,nope.missing,test.save,test.echo,test.conflict,test.crash", query, "", ""});
  // The answers mix data and errors, so the batch as a whole is answered with 207.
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

// A POST carries its inputs in the body, keyed by call index as in the GET query.
TEST_F(RpcEndpointTest, MutationsArePostedWithTheBodyAndSeeTheAuthorizationHeader) {
  std::string body = nlohmann::json{{"0", sealed(Value::object({{"name", "ada"}}))}}.dump();
  auto response = endpoint_.handle({"POST", "test.save", "batch=1", body, "Bearer t0k"});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(open_all(response)[0], (nlohmann::json{{"data", {{"saved", "ada"}, {"auth", "Bearer t0k"}}}}));

  // POSTing a query is refused, and a batch whose only call fails takes that call's status, 405.
  auto wrong_kind = endpoint_.handle({"POST", "test.echo", "batch=1", body, ""});
  EXPECT_EQ(wrong_kind.status, 405);
  EXPECT_EQ(open_all(wrong_kind)[0]["error"]["data"]["code"], "METHOD_NOT_SUPPORTED");
}

// The path list may arrive percent-encoded, %2C being the comma. Comparing structured::encode
// output checks that date, big integer, map, set and undefined come through unchanged.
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

// When the input object as a whole cannot be used, each call in the batch gets the same error:
// PARSE_ERROR for text that is not JSON, BAD_REQUEST for JSON of the wrong shape.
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

// 101 paths are too many: the answer is one error object rather than an array, with code -32013
// and HTTP 413. A PUT is refused with 405.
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

// Without batch=1 the input is a single sealed payload sent as a JSON string (the %22 quotes), and
// the answer is one object, not an array.
TEST_F(RpcEndpointTest, SingleCallsWithoutBatchFlagAnswerOneObject) {
  auto response = endpoint_.handle({"GET", "test.echo", "input=%22" + sealed(Value(5)) + "%22", "", ""});
  auto body = nlohmann::json::parse(response.body);
  ASSERT_TRUE(body.is_object()) << response.body;
  EXPECT_EQ(transformer_.deserialize(body["result"]["data"].get<std::string>()).as_number(), 5);
}

// Customer procedures take the login from the input's sessionToken; staff procedures take a Bearer
// authorization header, whatever the case of the scheme. Neither credential stands in for the
// other.
TEST_F(RpcEndpointTest, TheGateDecidesWhoCallsBeforeTheHandlerAndHandsItTheCaller) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    Value input;
    std::string authorization;
    nlohmann::json answer;  // the data, or the error's code
  };
  const Case cases[] = {
      {"customer with a working token",
       "GET",
       "test.mine",
       Value::object({{"sessionToken", "good-token"}}),
       "",
       {{"data", {{"customer", 7}}}}},
      {"customer without a token", "GET", "test.mine", Value(), "", {{"error", "UNAUTHORIZED"}}},
      {"customer with a stale token",
       "GET",
       "test.mine",
       Value::object({{"sessionToken", "old"}}),
       "",
       {{"error", "UNAUTHORIZED"}}},
      {"a bearer token is no customer login",
       "GET",
       "test.mine",
       Value::object({}),
       "Bearer good-token",
       {{"error", "UNAUTHORIZED"}}},
      {"staff with a working token",
       "POST",
       "test.console",
       Value(),
       "Bearer staff-token",
       {{"data", {{"staff", "ops@example.com"}}}}},
      {"staff scheme in any case",
       "POST",
       "test.console",
       Value(),
       "bearer staff-token",
       {{"data", {{"staff", "ops@example.com"}}}}},
      {"staff without a header", "POST", "test.console", Value(), "", {{"error", "UNAUTHORIZED"}}},
      {"staff with another token",
       "POST",
       "test.console",
       Value(),
       "Bearer nope",
       {{"error", "UNAUTHORIZED"}}},
      {"a customer login is no staff token",
       "POST",
       "test.console",
       Value::object({{"sessionToken", "good-token"}}),
       "",
       {{"error", "UNAUTHORIZED"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = handled_;
    // POST cases send their inputs in the body; GET cases send the same sealed input in the query.
    std::string sealed_input = nlohmann::json{{"0", sealed(c.input)}}.dump();
    auto response =
        std::string(c.method) == "GET"
            ? endpoint_.handle({"GET", c.path, input_query({{"0", sealed(c.input)}}), "", c.authorization})
            : endpoint_.handle({"POST", c.path, "batch=1", sealed_input, c.authorization});
    // at(0) throws if the answer array is empty, rather than reading past its end.
    auto answer = open_all(response).at(0);
    if (c.answer.contains("data")) {
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(handled_, before + 1);
    } else {
      EXPECT_EQ(answer["error"]["data"]["code"], c.answer["error"]) << answer.dump();
      EXPECT_EQ(answer["error"]["data"]["httpStatus"], 401);
      EXPECT_EQ(response.status, 401);
      EXPECT_EQ(handled_, before) << "the handler ran";
    }
  }
}

// The refusal keeps its own message; a field of the wrong type gets the reader's message, naming
// the field and its 20-character limit.
TEST_F(RpcEndpointTest, RefusalsAndUnreadableInputsMapToTheirCodes) {
  auto refused =
      open_all(endpoint_.handle({"GET", "test.refused", input_query({{"0", sealed(Value())}}), "", ""}));
  EXPECT_EQ(refused[0], error_shape("Not enough", -32012, "PRECONDITION_FAILED", 412, "test.refused"));
  std::string body = nlohmann::json{{"0", sealed(Value::object({{"name", 5}}))}}.dump();
  auto unreadable = open_all(endpoint_.handle({"POST", "test.save", "batch=1", body, ""}));
  EXPECT_EQ(unreadable[0], error_shape("name must be text of at most 20 characters", -32600, "BAD_REQUEST",
                                       400, "test.save"));
}

// A form that names its language gets the refusal in it; other callers keep
// the reader's own words.
TEST_F(RpcEndpointTest, UnreadableInputsAreWordedInTheLanguageTheRequestNames) {
  // 250 letters plus "@example.com" make 262 characters, over the 254 allowed.
  const std::string long_email = std::string(250, 'a') + "@example.com";
  struct Case {
    nlohmann::json input;
    std::string message;
  };
  // No locale and "fr" keep the reader's English text, while zh, ja and ko get translations. With
  // "en", the quantity message is reworded, and the note and wrong-type cases get general wordings
  // that name no field.
  const Case cases[] = {
      {{{"email", long_email}, {"num", 1}}, "email must be text of at most 254 characters"},
      {{{"email", long_email}, {"num", 1}, {"locale", "fr"}}, "email must be text of at most 254 characters"},
      {{{"email", long_email}, {"num", 1}, {"locale", "zh"}}, "邮箱不能超过 254 个字符"},
      {{{"email", long_email}, {"num", 1}, {"locale", "ja"}},
       "メールアドレスは254文字以内で入力してください"},
      {{{"email", ""}, {"num", 1}, {"locale", "ko"}}, "이메일을(를) 입력해 주세요"},
      {{{"email", "a@b.c"}, {"num", 11}, {"locale", "en"}}, "Quantity must be from 1 to 10"},
      {{{"email", "a@b.c"}, {"num", 1}, {"note", "too long"}, {"locale", "zh"}},
       "请求内容有误，请刷新页面后重试"},
      {{{"email", 5}, {"num", 1}, {"locale", "en"}},
       "The request could not be read; reload the page and try again"},
  };
  for (const Case& c : cases) {
    std::string body = nlohmann::json{{"0", sealed(Value(c.input))}}.dump();
    auto answer = open_all(endpoint_.handle({"POST", "test.order", "batch=1", body, ""}));
    EXPECT_EQ(answer[0], error_shape(c.message.c_str(), -32600, "BAD_REQUEST", 400, "test.order")) << c.input;
  }
}

}  // namespace
}  // namespace morvik::rpc
