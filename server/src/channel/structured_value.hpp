// A value as the sealed channel carries it: JSON plus the types plain JSON
// cannot hold (undefined, big integers, dates, errors, regular expressions,
// URLs, typed arrays, sets, maps, NaN/Infinity/-0).
//
// Non-primitive values (arrays, objects, sets, maps, dates, errors, regular
// expressions, URLs, typed arrays) have reference semantics, as in the page's
// script: copying a Value shares the instance, and one instance placed at two
// paths is encoded with a referential-equality note. Build a fresh instance
// with the factory functions when sharing is not meant.
//
// Cycles (a container reachable from itself) are held by weak references so
// that they do not leak: a cycle stays intact as long as the value holding
// its outermost container lives.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvik::structured {

// Every failure of encoding or decoding structured JSON; the message is the
// one the other side of the channel uses where one is fixed.
class StructuredError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value;

struct Undefined {
  bool operator==(const Undefined&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};
// Decimal digits with an optional leading "-", canonical (no leading zeros).
struct BigInt {
  std::string digits;
  bool operator==(const BigInt&) const = default;
};
struct Date {
  std::int64_t ms;  // milliseconds since the epoch, UTC
};
struct ErrorObject {
  std::string name;
  std::string message;
};
struct RegExp {
  std::string source;
  std::string flags;
};
struct Url {
  std::string href;
};
struct TypedArray {
  std::string element_type;  // "Uint8Array", "Float64Array", ...
  std::vector<double> elements;
};
struct Array;
struct Object;
struct Set;
struct Map;

class Value {
 public:
  enum class Kind {
    Undefined,
    Null,
    Boolean,
    Number,
    String,
    BigInt,
    Date,
    Error,
    RegExp,
    Url,
    TypedArray,
    Array,
    Object,
    Set,
    Map
  };

  Value() = default;  // undefined
  Value(Undefined) {}
  Value(std::nullptr_t) : storage_(Null{}) {}
  Value(bool b) : storage_(b) {}
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T number)
      : storage_(static_cast<double>(number)) {}
  Value(std::string text) : storage_(std::move(text)) {}
  Value(std::string_view text) : storage_(std::string(text)) {}
  Value(const char* text) : storage_(std::string(text)) {}
  // Plain JSON; numbers become doubles, as on the other side.
  Value(const nlohmann::json& json);  // NOLINT: implicit on purpose, handlers return JSON

  static Value null() { return Value(nullptr); }
  static Value big_int(std::string_view digits);  // throws StructuredError on bad digits
  static Value date(std::int64_t ms);
  static Value error(std::string name, std::string message);
  static Value regexp(std::string source, std::string flags);
  static Value url(std::string href);
  static Value typed_array(std::string element_type, std::vector<double> elements);
  static Value array(std::vector<Value> items = {});
  static Value object(std::vector<std::pair<std::string, Value>> members = {});
  static Value set(std::vector<Value> members = {});
  static Value map(std::vector<std::pair<Value, Value>> entries = {});

  Kind kind() const;
  bool is_undefined() const { return kind() == Kind::Undefined; }
  bool is_null() const { return kind() == Kind::Null; }

  bool as_bool() const;
  double as_number() const;
  const std::string& as_string() const;
  const BigInt& as_big_int() const;
  const Date& as_date() const;
  const ErrorObject& as_error() const;
  const RegExp& as_regexp() const;
  const Url& as_url() const;
  const TypedArray& as_typed_array() const;
  Array& as_array() const;
  Object& as_object() const;
  Set& as_set() const;
  Map& as_map() const;

  // Object members: set replaces an existing member in place or appends.
  Value& set(std::string key, Value value);
  const Value* find(std::string_view key) const;
  // Array items.
  void push(Value item);

  // The instance a non-primitive value refers to; null for primitives.
  const void* identity() const;
  // The same container, referred to without keeping it alive; closes a cycle.
  Value weak_reference() const;

  // The handler-facing form: undefined members are left out (undefined items
  // and an undefined root become null), big integers and URLs become text,
  // dates ISO 8601 text, errors {name, message}, regular expressions their
  // literal, sets and typed arrays arrays, maps arrays of [key, value].
  // Non-finite numbers become null.
  nlohmann::json to_json() const;

 private:
  struct WeakLink {
    std::weak_ptr<void> target;
    const void* identity;
    Kind kind;
  };
  // The alternatives' order matches Kind; WeakLink reports its target's kind.
  using Storage = std::variant<Undefined, Null, bool, double, std::string, BigInt, std::shared_ptr<Date>,
                               std::shared_ptr<ErrorObject>, std::shared_ptr<RegExp>, std::shared_ptr<Url>,
                               std::shared_ptr<TypedArray>, std::shared_ptr<Array>, std::shared_ptr<Object>,
                               std::shared_ptr<Set>, std::shared_ptr<Map>, WeakLink>;
  template <class T>
  explicit Value(std::shared_ptr<T> node) : storage_(std::move(node)) {}
  template <class T>
  T& node(Kind kind, const char* what) const;
  nlohmann::json to_json(std::vector<const void*>& ancestors) const;
  Storage storage_;
};

struct Array {
  std::vector<Value> items;
};
struct Object {
  std::vector<std::pair<std::string, Value>> members;  // in insertion order
};
struct Set {
  std::vector<Value> members;
};
struct Map {
  std::vector<std::pair<Value, Value>> entries;
};

// ISO 8601 in UTC with milliseconds, as the script's Date#toISOString writes it.
std::string format_iso_date(std::int64_t ms);
// Accepts the ISO 8601 forms scripts produce; a missing offset means UTC.
// Returns false for anything else or a date outside the representable range.
bool parse_iso_date(std::string_view text, std::int64_t& ms);

// Structured JSON text of a value, byte for byte as the front end writes it.
std::string encode(const Value& value);
// The value of a structured JSON text. Refuses cyclic references, nesting
// deeper than kMaxDepth and shared references that would expand too far.
Value decode(std::string_view text);

inline constexpr int kMaxDepth = 128;

}  // namespace morvik::structured
