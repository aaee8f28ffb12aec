// The sealed channel against the front end's own vectors, plus the failures
// and refusals both ends must agree on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "channel/json_text.hpp"
#include "channel/payload_transformer.hpp"
#include "channel/structured_value.hpp"

namespace morvik {
namespace {

using channel::PayloadKey;
using channel::PayloadTransformer;
using channel::TransformError;
using structured::StructuredError;
using structured::Value;

// Returns a null JSON value when the vectors file cannot be opened, and the shared-vector tests
// turn that into a skip; a file that opens but holds bad JSON throws from parse instead.
nlohmann::json load_vectors(const char* file) {
  std::ifstream in(std::filesystem::path(MORVIK_VECTORS_DIR) / file);
  if (!in) return nullptr;
  return nlohmann::json::parse(in);
}

// Decodes hex into a fixed 16-byte array: a short input leaves the tail zero and a long one is cut
// at 16 bytes, while bad hex only records a test failure and still returns an array.
std::array<std::uint8_t, 16> bytes16(const std::string& hex) {
  std::string raw;
  EXPECT_TRUE(channel::from_hex(hex, raw));
  std::array<std::uint8_t, 16> out{};
  std::copy_n(raw.begin(), std::min<std::size_t>(raw.size(), 16), out.begin());
  return out;
}

// Same as bytes16 with 24 bytes, the size the iv entry of a sealed vector is given when it is
// built into SealNonces.
std::array<std::uint8_t, 24> bytes24(const std::string& hex) {
  std::string raw;
  EXPECT_TRUE(channel::from_hex(hex, raw));
  std::array<std::uint8_t, 24> out{};
  std::copy_n(raw.begin(), std::min<std::size_t>(raw.size(), 24), out.begin());
  return out;
}

// Throws rather than returning, so a bad key in a vector stops that test instead of sealing under
// some default key.
PayloadTransformer transformer_for(const std::string& hex_key) {
  auto key = PayloadKey::from_hex(hex_key);
  if (!key) throw std::runtime_error("bad test key");
  return PayloadTransformer(*key);
}

// Sixty-four hex digits, the length PayloadKey::from_hex accepts in KeyMustBeSixtyFourHexDigits.
const std::string kKey = std::string(64, 'a');

template <class F>
std::string error_of(F&& f) {
  // Gives the what() text of any std::exception that f throws, or "(no error)", so an expected
  // refusal that never happens shows as a readable mismatch; exceptions not derived from
  // std::exception pass through.
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ------------------------------------------------------- shared vectors ----

TEST(SharedVectors, StructuredJsonTextsReencodeByteForByte) {
  auto vectors = load_vectors("structured-json.json");
  if (vectors.is_null()) GTEST_SKIP() << "contract/vectors/structured-json.json is missing";
  ASSERT_FALSE(vectors.empty());
  for (const auto& vector : vectors) {
    const std::string text = vector["text"];
    SCOPED_TRACE(vector["name"].get<std::string>());
    // Decoding and then encoding must give back the exact text, so key order, number form and
    // escaping all have to match the front end's.
    EXPECT_EQ(structured::encode(structured::decode(text)), text);
  }
}

TEST(SharedVectors, SealedMessagesMatchAndOpen) {
  auto vectors = load_vectors("sealed.json");
  if (vectors.is_null()) GTEST_SKIP() << "contract/vectors/sealed.json is missing";
  ASSERT_FALSE(vectors.empty());
  for (const auto& vector : vectors) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    auto transformer = transformer_for(vector["key"]);
    // Fixed nonces from the vector make seal deterministic, so its output can be compared with the
    // front end's sealed text byte for byte.
    channel::SealNonces nonces{bytes24(vector["iv"]), bytes16(vector["prefix"]), bytes16(vector["suffix"])};
    EXPECT_EQ(transformer.seal(vector["text"].get<std::string>(), nonces),
              vector["sealed"].get<std::string>());
    // open is checked on the vector's own sealed text, so this holds even when the seal comparison
    // above fails.
    EXPECT_EQ(transformer.open(vector["sealed"].get<std::string>()), vector["text"].get<std::string>());
  }
}

TEST(SharedVectors, InvalidSealedMessagesFailWithTheSameReason) {
  auto vectors = load_vectors("sealed-invalid.json");
  if (vectors.is_null()) GTEST_SKIP() << "contract/vectors/sealed-invalid.json is missing";
  for (const auto& vector : vectors) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    auto transformer = transformer_for(vector["key"]);
    // Only the message is compared, so both ends must word each refusal identically.
    EXPECT_EQ(error_of([&] { transformer.open(vector["sealed"].get<std::string>()); }),
              vector["error"].get<std::string>());
  }
}

// ------------------------------------------------------------- sealing ----

TEST(Sealing, RoundTripsWithFreshRandomnessAndTheSameCheckValue) {
  auto transformer = transformer_for(kKey);
  const std::string text = R"({"json":{"limit":20}})";
  // Without nonces, seal draws fresh randomness on each call.
  std::string first = transformer.seal(text);
  std::string second = transformer.seal(text);
  EXPECT_NE(first, second);
  // The first 64 hex digits (32 bytes) stay the same across seals of one text; this is the check
  // value that the hash case in RejectsTamperingAndMalformedText corrupts.
  EXPECT_EQ(first.substr(0, 64), second.substr(0, 64));
  // Hex doubles the text's size and the rest is a fixed overhead of 208 hex digits; for this
  // 21-character text that is 2 * 21 + 208 = 250.
  EXPECT_EQ(first.size(), 2 * text.size() + 208);
  // seal writes lower-case hex only, while open also takes upper case, as the lines below show.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(transformer.open(first), text);
  std::string upper = first;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(transformer.open(upper), text);
}

TEST(Sealing, RejectsTamperingAndMalformedText) {
  auto transformer = transformer_for(kKey);
  const std::string text = R"({"json":"secret"})";
  const std::string sealed = transformer.seal(text);
  const std::size_t hex_size = sealed.size();
  // Always changes the digit ('0' becomes '1', anything else '0') and keeps the text valid hex, so
  // only the meaning of that byte changes.
  auto flip_at = [&](std::size_t hex_index) {
    std::string copy = sealed;
    copy[hex_index] = copy[hex_index] == '0' ? '1' : '0';
    return copy;
  };
  // The ciphertext, tag, iv and wrong-key cases all end in this one message, so a caller cannot
  // tell which part was altered.
  const std::string failed_auth = "Sealed message failed authentication";
  // The indexes follow the layout the cases rely on: the first 64 hex digits are the check value,
  // 64 + 40 lies after it, the iv case reaches into the last 48 digits and the tag case sits just
  // before them; 142 hex digits are 71 bytes, which open refuses as too short.
  struct Case {
    const char* name;
    std::string sealed;
    std::string error;
  } cases[] = {
      {"hash", flip_at(3), "Hash check failed"},
      {"ciphertext", flip_at(64 + 40), failed_auth},
      {"tag", flip_at(hex_size - 48 - 5), failed_auth},
      {"iv", flip_at(hex_size - 3), failed_auth},
      {"odd length", sealed.substr(1), "Invalid hexadecimal text"},
      {"non-hex", "zz" + sealed.substr(2), "Invalid hexadecimal text"},
      {"too short", sealed.substr(0, 142), "Sealed message too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] { transformer.open(c.sealed); }), c.error);
  }
  // A key one digit apart opens nothing sealed under kKey and fails the same way as tampering.
  auto other = transformer_for(std::string(63, 'a') + "b");
  EXPECT_EQ(error_of([&] { other.open(sealed); }), failed_auth);
}

// A kept answer sealed again for every caller: appended to what the body
// holds, fresh each time, and right under whichever key the thread used last,
// also after a message failed to open.
TEST(Sealing, KeptTextsSealAgainAfterTheBodySoFarUnderEachKey) {
  auto transformer = transformer_for(kKey);
  auto other = transformer_for(std::string(63, 'a') + "b");
  const channel::HashedText answer(R"({"json":{"items":[1,2,3]}})");
  std::string body = "[";
  // seal_to appends instead of replacing, so the "[" written before stays in front.
  transformer.seal_to(body, answer);
  const std::size_t first_end = body.size();
  body += ',';
  transformer.seal_to(body, answer);
  // The first sealed text spans exactly sealed_size(answer.text.size()) hex digits after the "[",
  // so sealed_size matches what seal_to writes.
  ASSERT_EQ(first_end, 1 + PayloadTransformer::sealed_size(answer.text.size()));
  const std::string first = body.substr(1, first_end - 1), second = body.substr(first_end + 1);
  // The same HashedText sealed twice still differs, so each caller gets fresh randomness.
  EXPECT_NE(first, second);
  EXPECT_EQ(transformer.open(first), answer.text);
  EXPECT_EQ(transformer.open(second), answer.text);

  std::string by_other;
  other.seal_to(by_other, answer);
  EXPECT_EQ(error_of([&] { transformer.open(by_other); }), "Sealed message failed authentication");
  EXPECT_EQ(other.open(by_other), answer.text);
  // After that failed open, transformer still seals and opens correctly, and the reverse check
  // below does the same for other, so a failure leaves no state that spoils the next message.
  EXPECT_EQ(transformer.open(transformer.seal(answer.text)), answer.text);
  EXPECT_EQ(error_of([&] { other.open(first); }), "Sealed message failed authentication");
  EXPECT_EQ(transformer.open(first), answer.text);
}

TEST(Sealing, KeyMustBeSixtyFourHexDigits) {
  // Upper-case digits are accepted; 63 or 66 digits and a non-hex pair are refused.
  EXPECT_TRUE(PayloadKey::from_hex(std::string(64, 'F')));
  EXPECT_FALSE(PayloadKey::from_hex(std::string(63, 'a')));
  EXPECT_FALSE(PayloadKey::from_hex(std::string(66, 'a')));
  EXPECT_FALSE(PayloadKey::from_hex(std::string(62, 'a') + "zz"));
}

TEST(Sealing, DeserializeReportsBadStructuredJsonAsTransformError) {
  auto transformer = transformer_for(kKey);
  // The sealed text opens; it is decoding the opened text as structured JSON that fails, with the
  // same message structured::decode gives for "{" below.
  EXPECT_EQ(error_of([&] { transformer.deserialize(transformer.seal("not json")); }), "Invalid JSON");
  // A plain number makes the full serialize and deserialize round trip.
  EXPECT_EQ(transformer.deserialize(transformer.serialize(Value(7))).as_number(), 7);
}

// ----------------------------------------------------- structured JSON ----

TEST(StructuredJson, EncodesValuesBuiltInCpp) {
  // shared is placed twice in one object below, which the encoder records under
  // referentialEqualities.
  Value shared = Value::object({{"id", 7}});
  // Annotation paths index a map's entries as entry.0 for the key and entry.1 for the value, so
  // the bigint key is "0.0", the Date "0.1" and the set "1.1"; inside the set, undefined and NaN
  // get their own annotations.
  Value map = Value::map({{Value::big_int("1"), Value::date(0)}, {"k", Value::set({Value(), NAN})}});
  // A dot inside a key is escaped with a backslash in its path, so member c of key a.b gives
  // a\.b.c; -0 is written as the text "-0" with a number annotation.
  struct Case {
    const char* name;
    Value value;
    const char* text;
  } cases[] = {
      {"no input", Value(), R"({"json":null,"meta":{"values":["undefined"]}})"},
      {"undefined member", Value::object({{"limit", 20}, {"cursor", Value()}}),
       R"({"json":{"limit":20,"cursor":null},"meta":{"values":{"cursor":["undefined"]}}})"},
      {"nested map and set", Value::object({{"m", map}}),
       R"({"json":{"m":[["1","1970-01-01T00:00:00.000Z"],["k",[null,"NaN"]]]},"meta":{"values":{"m":["map",{"0.0":["bigint"],"0.1":["Date"],"1.1":["set",{"0":["undefined"],"1":["number"]}]}]}}})"},
      {"escaped key", Value::object({{"a.b", Value::object({{"c", -0.0}})}}),
       R"({"json":{"a.b":{"c":"-0"}},"meta":{"values":{"a\\.b.c":["number"]}}})"},
      {"shared instance", Value::object({{"a", Value::array({shared})}, {"b", shared}}),
       R"({"json":{"a":[{"id":7}],"b":{"id":7}},"meta":{"referentialEqualities":{"b":["a.0"]}}})"},
      {"error and url", Value::array({Value::error("TypeError", "x"), Value::url("https://a.example/")}),
       R"({"json":[{"name":"TypeError","message":"x"},"https://a.example/"],"meta":{"values":{"0":["Error"],"1":["URL"]}}})"},
  };
  // Each expected text must also survive decode and re-encode unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = structured::encode(c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(structured::encode(structured::decode(text)), text);
  }
}

TEST(StructuredJson, RestoresIdentityAndCycles) {
  Value shared = structured::decode(
      R"({"json":{"a":{"id":7},"b":{"c":{"id":7}}},"meta":{"referentialEqualities":{"a":["b.c"]}}})");
  // "a":["b.c"] makes both paths one instance, seen as equal identity().
  EXPECT_EQ(shared.find("a")->identity(), shared.find("b")->find("c")->identity());

  Value cyclic = structured::decode(
      R"({"json":{"name":"root","self":null},"meta":{"referentialEqualities":[["self"]]}})");
  EXPECT_EQ(cyclic.find("self")->identity(), cyclic.identity());
  // Following self twice still reaches the root's members, so this is a real cycle rather than a
  // copy.
  EXPECT_EQ(cyclic.find("self")->find("self")->find("name")->as_string(), "root");
  // Handlers see the cycle cut, as in the plain JSON form.
  EXPECT_EQ(cyclic.to_json(), (nlohmann::json{{"name", "root"}, {"self", nullptr}}));
  // A sub-value that outlives the container closing its cycle reports it instead of crashing.
  Value self = *cyclic.find("self");
  cyclic = Value();
  EXPECT_THROW(self.find("name"), StructuredError);
}

TEST(StructuredJson, RefusesPrototypeKeysUnknownTypesAndAbuse) {
  const std::string pollution = ". This is a prototype pollution risk, please remove it from your object.";
  // Each of the three keys is refused both as an object member being encoded and inside an
  // annotation path being decoded, with the same message.
  for (const char* key : {"__proto__", "constructor", "prototype"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(error_of([&] {
                structured::encode(Value::object({{"ok", 1}, {key, 2}}));
              }),
              std::string("Detected property ") + key + pollution);
    std::string path = std::string(key) + ".x";
    EXPECT_EQ(error_of([&] {
                structured::decode(R"({"json":{},"meta":{"values":{")" + path + R"(":["undefined"]}}})");
              }),
              std::string("Detected property ") + key + pollution);
  }
  // Unknown composite annotations are reported with their parts joined by commas, 200 nested
  // arrays exceed the depth limit, and an annotation path past the end of an array is refused.
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"unknown type", R"({"json":1,"meta":{"values":["symbol"]}})", "Unknown transformation: symbol"},
      {"unknown composite", R"({"json":1,"meta":{"values":[["class","Foo"]]}})",
       "Unknown transformation: class,Foo"},
      {"unknown typed array", R"({"json":[1],"meta":{"values":[["typed-array","BigInt64Array"]]}})",
       "Unknown transformation: typed-array,BigInt64Array"},
      {"not json", "{", "Invalid JSON"},
      {"not an object", "[]", "Structured JSON must be an object"},
      {"too deep", std::string(200, '[') + std::string(200, ']'), "Structured JSON is nested too deeply"},
      {"path outside the value", R"({"json":{"a":[]},"meta":{"values":{"a.3":["undefined"]}}})",
       "Invalid annotation path"},
      {"bad big integer", R"({"json":"12x","meta":{"values":["bigint"]}})", "Invalid big integer"},
      {"bad date", R"({"json":"yesterday","meta":{"values":["Date"]}})", "Invalid date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] { structured::decode(c.text); }), c.error);
  }
}

TEST(StructuredJson, RefusesSharedReferencesThatExpandExponentially) {
  // Each level holds the previous one twice: 2^40 nodes once expanded.
  std::string json = "{\"l0\":[1,1]";
  std::string equalities;
  for (int i = 1; i <= 40; ++i) {
    json += ",\"l" + std::to_string(i) + "\":[0,0]";
    // Each entry says both slots of level i are the same instance as level i - 1, for example
    // "l0":["l1.0","l1.1"].
    equalities += std::string(i > 1 ? "," : "") + "\"l" + std::to_string(i - 1) + "\":[\"l" +
                  std::to_string(i) + ".0\",\"l" + std::to_string(i) + ".1\"]";
  }
  std::string text = json + "},\"meta\":{\"referentialEqualities\":{" + equalities + "}}}";
  // text begins with the json member's own object, so the outer "{\"json\":" is added only here.
  EXPECT_EQ(error_of([&] { structured::decode("{\"json\":" + text); }), "Shared references expand too far");
}

TEST(StructuredJson, HandlerJsonLeavesOutUndefinedAndWritesSpecialsAsText) {
  Value value = structured::decode(
      R"({"json":{"a":null,"n":[1,null],"big":"123456789012345678901","at":"2024-02-29T13:45:30.123Z","nan":"NaN","f":1.5},"meta":{"values":{"a":["undefined"],"n.1":["undefined"],"big":["bigint"],"at":["Date"],"nan":["number"]}}})");
  // Undefined members vanish from objects, but an undefined array slot stays as null to keep
  // positions; bigint and Date stay as their text and NaN becomes null.
  EXPECT_EQ(
      value.to_json(),
      nlohmann::json::parse(
          R"({"n":[1,null],"big":"123456789012345678901","at":"2024-02-29T13:45:30.123Z","nan":null,"f":1.5})"));
  // 1 stays an integer in the handler JSON rather than turning into 1.0.
  EXPECT_TRUE(value.to_json()["n"][0].is_number_integer());
}

TEST(StructuredJson, DuplicateKeysKeepTheLastValueAtTheFirstPlace) {
  // The repeated "a" keeps its first position before "b" but takes the later value 3.
  EXPECT_EQ(structured::encode(structured::decode(R"({"json":{"a":1,"b":2,"a":3}})")),
            R"({"json":{"a":3,"b":2}})");
  std::string many = R"({"json":{)";
  // Forty distinct keys plus k0 once more gives 41 pairs but only 40 members.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += R"("k0":"last"}})";
  Value value = structured::decode(many);
  EXPECT_EQ(value.as_object().members.size(), 40u);
  EXPECT_EQ(value.find("k0")->as_string(), "last");
}

TEST(StructuredJson, DatesFollowTheScriptsIsoForm) {
  // Years past 9999 and before 0 take a sign and six digits, and -1 ms falls on the last
  // millisecond of 1969.
  struct Case {
    std::int64_t ms;
    const char* iso;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1709214330123, "2024-02-29T13:45:30.123Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {253402300800000, "+010000-01-01T00:00:00.000Z"},
      {-62198755200000, "-000001-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(structured::format_iso_date(c.ms), c.iso);
    std::int64_t parsed = 0;
    EXPECT_TRUE(structured::parse_iso_date(c.iso, parsed));
    EXPECT_EQ(parsed, c.ms);
  }
  std::int64_t ms = 0;
  // A +08:00 offset is moved to UTC: 21:45:30 there is 13:45:30Z, the instant of the vector above
  // without its 123 ms.
  EXPECT_TRUE(structured::parse_iso_date("2024-02-29T21:45:30+08:00", ms));
  EXPECT_EQ(ms, 1709214330000);
  // Feb 29 of the non-leap year 2023, month 13, hour 25, the year -000000 and the empty string are
  // all refused.
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01", "2024-01-01T25:00Z", "-000000-01-01", ""})
    EXPECT_FALSE(structured::parse_iso_date(bad, ms)) << bad;
}

TEST(JsonText, NumbersAndStringsAsTheScriptWritesThem) {
  // Numbers follow the script's number-to-text rules: exponent form from 1e21 up and below 1e-6,
  // the shortest digits that round-trip (0.1 + 0.2), -0 written as 0 and NaN as null.
  struct Case {
    double value;
    const char* text;
  } numbers[] = {
      {0, "0"},
      {-0.0, "0"},
      {20, "20"},
      {19.99, "19.99"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {-2.5e-8, "-2.5e-8"},
      {123456789012345680000.0, "123456789012345680000"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {NAN, "null"},
  };
  for (const auto& c : numbers) {
    std::string out;
    structured::append_json_number(out, c.value);
    EXPECT_EQ(out, c.text);
  }
  std::string out;
  // The explicit length of 8 covers every input byte, up to the trailing 0xff.
  structured::append_json_string(out, std::string("a\"\\\n\x01\x7f/\xff", 8));
  EXPECT_EQ(out, "\"a\\\"\\\\\\n\\u0001\x7f/\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace morvik
