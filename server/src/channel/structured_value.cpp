/*
 * Holds Value, an in-memory model of script values with identities, and translates it to and from
 * structured JSON. That JSON is an object with the plain JSON form under "json" and, under "meta",
 * type annotations ("values") and the paths that name one shared instance
 * ("referentialEqualities"). encode runs Encoder, which writes the JSON text directly while
 * collecting annotations and every path at which each instance was met. decode checks nesting
 * depth and builds a plain Value tree from parser events with ValueBuilder. It then restores typed
 * values from annotations, children first, places shared instances at their paths with weak links
 * where a slot lies inside the instance, and finally bounds how far the resulting graph expands.
 */
#include "channel/structured_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "channel/json_text.hpp"

namespace morvik::structured {

using ordered_json = nlohmann::ordered_json;

// ---------------------------------------------------------------- Value ----

Value::Value(const nlohmann::json& json) {
  using Type = nlohmann::json::value_t;
  // Every JSON number becomes a double, as the script holds it, so integers past 2^53 may round.
  // Array items and object members are converted recursively.
  switch (json.type()) {
    case Type::null:
    case Type::discarded:
      storage_ = Null{};
      break;
    case Type::boolean:
      storage_ = json.get<bool>();
      break;
    case Type::number_integer:
      storage_ = static_cast<double>(json.get<std::int64_t>());
      break;
    case Type::number_unsigned:
      storage_ = static_cast<double>(json.get<std::uint64_t>());
      break;
    case Type::number_float:
      storage_ = json.get<double>();
      break;
    case Type::string:
      storage_ = json.get<std::string>();
      break;
    case Type::binary:
      // Binary has no script counterpart, so it is refused rather than dropped.
      throw StructuredError("Binary JSON values cannot be carried");
    case Type::array: {
      auto node = std::make_shared<Array>();
      node->items.reserve(json.size());
      for (const auto& item : json) node->items.emplace_back(item);
      storage_ = std::move(node);
      break;
    }
    case Type::object: {
      auto node = std::make_shared<Object>();
      node->members.reserve(json.size());
      for (const auto& [key, item] : json.items()) node->members.emplace_back(key, Value(item));
      storage_ = std::move(node);
      break;
    }
  }
}

// Builds canonical digits: leading zeros go, at least one digit stays, and negative zero loses its
// sign. So "-007" gives "-7", "000" gives "0" and "-0" gives "0". An empty body or any non-digit
// throws.
Value Value::big_int(std::string_view digits) {
  bool negative = !digits.empty() && digits.front() == '-';
  std::string_view body = negative ? digits.substr(1) : digits;
  if (body.empty() || !std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw StructuredError("Invalid big integer");
  body.remove_prefix(std::min(body.find_first_not_of('0'), body.size() - 1));
  std::string canonical = (negative && body != "0") ? "-" : "";
  canonical += body;
  Value v;
  v.storage_ = BigInt{std::move(canonical)};
  return v;
}
Value Value::date(std::int64_t ms) {
  return Value(std::make_shared<Date>(Date{ms}));
}
Value Value::error(std::string name, std::string message) {
  return Value(std::make_shared<ErrorObject>(ErrorObject{std::move(name), std::move(message)}));
}
Value Value::regexp(std::string source, std::string flags) {
  return Value(std::make_shared<RegExp>(RegExp{std::move(source), std::move(flags)}));
}
Value Value::url(std::string href) {
  return Value(std::make_shared<Url>(Url{std::move(href)}));
}
Value Value::typed_array(std::string element_type, std::vector<double> elements) {
  return Value(std::make_shared<TypedArray>(TypedArray{std::move(element_type), std::move(elements)}));
}
Value Value::array(std::vector<Value> items) {
  return Value(std::make_shared<Array>(Array{std::move(items)}));
}
Value Value::object(std::vector<std::pair<std::string, Value>> members) {
  return Value(std::make_shared<Object>(Object{std::move(members)}));
}
Value Value::set(std::vector<Value> members) {
  return Value(std::make_shared<Set>(Set{std::move(members)}));
}
Value Value::map(std::vector<std::pair<Value, Value>> entries) {
  return Value(std::make_shared<Map>(Map{std::move(entries)}));
}

namespace {
template <class T, class Storage>
const T& get_or_throw(const Storage& storage, const char* what) {
  if (const T* p = std::get_if<T>(&storage)) return *p;
  throw StructuredError(std::string("Value is not ") + what);
}
}  // namespace

// Kind is read from the variant's alternative index, so Kind's order must follow storage_'s
// alternatives. A WeakLink reports the kind recorded for its target, so callers see a link as that
// kind.
Value::Kind Value::kind() const {
  if (const auto* link = std::get_if<WeakLink>(&storage_)) return link->kind;
  return static_cast<Kind>(storage_.index());
}

template <class T>
T& Value::node(Kind expected, const char* what) const {
  // Throws unless the value holds a T node or a live link recorded with the expected kind.
  if (const auto* p = std::get_if<std::shared_ptr<T>>(&storage_)) return **p;
  if (const auto* link = std::get_if<WeakLink>(&storage_); link && link->kind == expected) {
    // The target is owned elsewhere in the same value; the reference stays valid after unlocking.
    auto target = link->target.lock();
    if (!target) throw StructuredError("Reference to a value that no longer exists");
    return *static_cast<T*>(target.get());
  }
  throw StructuredError(std::string("Value is not ") + what);
}

bool Value::as_bool() const {
  return get_or_throw<bool>(storage_, "a boolean");
}
double Value::as_number() const {
  return get_or_throw<double>(storage_, "a number");
}
const std::string& Value::as_string() const {
  return get_or_throw<std::string>(storage_, "a string");
}
const BigInt& Value::as_big_int() const {
  return get_or_throw<BigInt>(storage_, "a big integer");
}
const Date& Value::as_date() const {
  return node<Date>(Kind::Date, "a date");
}
const ErrorObject& Value::as_error() const {
  return node<ErrorObject>(Kind::Error, "an error");
}
const RegExp& Value::as_regexp() const {
  return node<RegExp>(Kind::RegExp, "a regular expression");
}
const Url& Value::as_url() const {
  return node<Url>(Kind::Url, "a URL");
}
const TypedArray& Value::as_typed_array() const {
  return node<TypedArray>(Kind::TypedArray, "a typed array");
}
Array& Value::as_array() const {
  return node<Array>(Kind::Array, "an array");
}
Object& Value::as_object() const {
  return node<Object>(Kind::Object, "an object");
}
Set& Value::as_set() const {
  return node<Set>(Kind::Set, "a set");
}
Map& Value::as_map() const {
  return node<Map>(Kind::Map, "a map");
}

// A node alternative becomes a WeakLink holding the node as a weak_ptr, its address as identity
// and its kind. A link is returned as the same link, and an inline value such as a number or
// string is returned as itself.
Value Value::weak_reference() const {
  Value v;
  std::visit(
      [&](const auto& alt) {
        if constexpr (requires { alt.get(); }) {
          v.storage_ = WeakLink{std::weak_ptr<void>(alt), alt.get(), kind()};
        } else if constexpr (std::is_same_v<std::decay_t<decltype(alt)>, WeakLink>) {
          v.storage_ = alt;
        } else {
          v.storage_ = storage_;
        }
      },
      storage_);
  return v;
}

// Replaces the value of the first member with this key, keeping its position, or else appends a
// new member. Throws if this is not an object.
Value& Value::set(std::string key, Value value) {
  auto& members = as_object().members;
  for (auto& [k, v] : members)
    if (k == key) return v = std::move(value);
  return members.emplace_back(std::move(key), std::move(value)).second;
}

// Uses a linear search where the first match wins; throws if this is not an object.
const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : as_object().members)
    if (k == key) return &v;
  return nullptr;
}

void Value::push(Value item) {
  as_array().items.push_back(std::move(item));
}

// Gives the node's address for node kinds and links, and nullptr for inline values. Encoder and
// decoder use it to tell one instance met twice from two equal values, so inline values are never
// shared.
const void* Value::identity() const {
  return std::visit(
      [](const auto& alt) -> const void* {
        if constexpr (requires { alt.get(); })
          return alt.get();
        else if constexpr (std::is_same_v<std::decay_t<decltype(alt)>, WeakLink>)
          return alt.identity;
        else
          return nullptr;
      },
      storage_);
}

nlohmann::json Value::to_json() const {
  std::vector<const void*> ancestors;
  return to_json(ancestors);
}

// ancestors holds the identities of the containers on the current path, so a container met again
// below itself reads as null.
nlohmann::json Value::to_json(std::vector<const void*>& ancestors) const {
  const void* id = identity();
  const bool container =
      kind() == Kind::Array || kind() == Kind::Set || kind() == Kind::Object || kind() == Kind::Map;
  if (container) {
    // A cycle reads as null, as in the JSON form.
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) return nullptr;
    ancestors.push_back(id);
  }
  // Pops this container's identity on every return out of the switch below.
  struct Pop {
    std::vector<const void*>* list;
    ~Pop() {
      if (list) list->pop_back();
    }
  } pop{container ? &ancestors : nullptr};
  switch (kind()) {
    case Kind::Undefined:
    case Kind::Null:
      return nullptr;
    case Kind::Boolean:
      return as_bool();
    case Kind::Number: {
      double n = as_number();
      if (!std::isfinite(n)) return nullptr;
      // Whole numbers within 2^53 come out as integers, so 3.0 prints as 3. Other finite numbers
      // stay doubles.
      if (std::trunc(n) == n && std::fabs(n) <= 9007199254740992.0) return static_cast<std::int64_t>(n);
      return n;
    }
    case Kind::String:
      return as_string();
    case Kind::BigInt:
      return as_big_int().digits;
    case Kind::Date:
      return format_iso_date(as_date().ms);
    case Kind::Error:
      return {{"name", as_error().name}, {"message", as_error().message}};
    case Kind::RegExp:
      return "/" + as_regexp().source + "/" + as_regexp().flags;
    case Kind::Url:
      return as_url().href;
    case Kind::TypedArray: {
      auto out = nlohmann::json::array();
      // Elements go through the Number case, so whole values print as integers and non-finite ones
      // as null.
      for (double d : as_typed_array().elements) out.push_back(Value(d).to_json());
      return out;
    }
    case Kind::Array:
    case Kind::Set: {
      const auto& items = kind() == Kind::Array ? as_array().items : as_set().members;
      auto out = nlohmann::json::array();
      for (const auto& item : items) out.push_back(item.to_json(ancestors));
      return out;
    }
    case Kind::Object: {
      auto out = nlohmann::json::object();
      for (const auto& [key, member] : as_object().members)
        if (!member.is_undefined()) out[key] = member.to_json(ancestors);
      return out;
    }
    case Kind::Map: {
      auto out = nlohmann::json::array();
      // Each map entry becomes a two-element [key, value] array.
      for (const auto& [key, value] : as_map().entries)
        out.push_back(nlohmann::json::array({key.to_json(ancestors), value.to_json(ancestors)}));
      return out;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- dates ----

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMaxTime = 8'640'000'000'000'000;  // the script's Date range

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil: day 0 gives 1970-01-01 and day -1 gives 1969-12-31.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool is_leap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets 29 days in leap years. m must be 1 to 12, which parse_iso_date checks before
  // calling.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` digits at text[pos].
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, std::int64_t& out) {
  // On failure pos is left where it was, though out may hold a partial value.
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

}  // namespace

// Floor division keeps the time of day within 0 to 86399999 ms. For ms = -1 it gives days -1 and
// rest 86399999, so the text is 1969-12-31T23:59:59.999Z.
std::string format_iso_date(std::int64_t ms) {
  std::int64_t days = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buffer[40];
  const auto ms_of_day = static_cast<long long>(rest);
  // Years 0 to 9999 print as four digits; others print as six digits with a sign, such as +010000
  // or -000001, as Date#toISOString writes them.
  const char* year_format = (y >= 0 && y <= 9999) ? "%04lld" : (y < 0 ? "-%06lld" : "+%06lld");
  int n = std::snprintf(buffer, sizeof buffer, year_format, static_cast<long long>(y < 0 ? -y : y));
  std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n),
                "-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", m, d, ms_of_day / 3'600'000,
                ms_of_day / 60'000 % 60, ms_of_day / 1000 % 60, ms_of_day % 1000);
  return buffer;
}

// Accepts YYYY or a signed six-digit year, then optional -MM and -DD, then an optional Thh:mm with
// optional :ss and fraction. A Z or ±hh:mm zone is read only after a time. A text without a zone
// is taken as UTC, so a trailing Z after a date alone is refused.
bool parse_iso_date(std::string_view text, std::int64_t& ms) {
  std::size_t pos = 0;
  std::int64_t year, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    bool negative = text[0] == '-';
    pos = 1;
    if (!read_digits(text, pos, 6, year)) return false;
    // A negative zero year is refused.
    if (negative && year == 0) return false;
    if (negative) year = -year;
  } else if (!read_digits(text, pos, 4, year)) {
    return false;
  }
  auto at = [&](char c) { return pos < text.size() && text[pos] == c; };
  bool date_only = true;
  if (at('-')) {
    ++pos;
    if (!read_digits(text, pos, 2, month)) return false;
    if (at('-')) {
      ++pos;
      if (!read_digits(text, pos, 2, day)) return false;
    }
  }
  if (at('T')) {
    date_only = false;
    ++pos;
    if (!read_digits(text, pos, 2, hour) || !at(':')) return false;
    ++pos;
    if (!read_digits(text, pos, 2, minute)) return false;
    if (at(':')) {
      ++pos;
      if (!read_digits(text, pos, 2, second)) return false;
      if (at('.')) {
        ++pos;
        // Up to nine fraction digits are accepted, but only the first three count: ".5" gives 500
        // ms and ".123456" gives 123 ms.
        std::size_t start = pos;
        while (pos < text.size() && pos - start < 9 && text[pos] >= '0' && text[pos] <= '9') ++pos;
        std::size_t count = pos - start;
        if (count == 0) return false;
        std::int64_t fraction;
        std::size_t p = start;
        read_digits(text, p, std::min<std::size_t>(count, 3), fraction);
        for (std::size_t i = count; i < 3; ++i) fraction *= 10;
        millis = fraction;
      }
    }
  }
  std::int64_t offset_minutes = 0;
  if (!date_only) {
    if (at('Z')) {
      ++pos;
    } else if (at('+') || at('-')) {
      int sign = text[pos] == '-' ? -1 : 1;
      ++pos;
      std::int64_t oh, om;
      if (!read_digits(text, pos, 2, oh) || !at(':')) return false;
      ++pos;
      if (!read_digits(text, pos, 2, om) || oh > 23 || om > 59) return false;
      offset_minutes = sign * (oh * 60 + om);
    }
  }
  if (pos != text.size()) return false;
  // The month is range-checked before days_in_month indexes its table with it.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month)))
    return false;
  // 24:00 is allowed only as the exact end of a day, with zero minutes, seconds and milliseconds.
  if (minute > 59 || second > 59 || hour > 24 || (hour == 24 && (minute || second || millis))) return false;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted, so 2020-01-01T01:00+01:00 is midnight UTC.
  std::int64_t result =
      days * kMsPerDay + ((hour * 60 + minute - offset_minutes) * 60 + second) * 1000 + millis;
  // Outside ±8.64e15 ms the script's Date has no value, so such a text is refused.
  if (result > kMaxTime || result < -kMaxTime) return false;
  ms = result;
  return true;
}

// ---------------------------------------------------------------- paths ----

namespace {

using Path = std::vector<std::string>;

// Only points are escaped, each with a backslash; a backslash in a key is written as is.
std::string escape_key(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

std::string stringify_path(const Path& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += '.';
    out += escape_key(path[i]);
  }
  return out;
}

// "a.b\.c" -> ["a", "b.c"]; a backslash escapes only a following point.
Path parse_path(std::string_view text) {
  Path result;
  std::string segment;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '.') {
      segment += '.';
      ++i;
    } else if (c == '.') {
      result.push_back(std::move(segment));
      segment.clear();
    } else {
      segment += c;
    }
  }
  // The last segment is always pushed, so an empty text gives one empty segment, not an empty
  // path.
  result.push_back(std::move(segment));
  return result;
}

bool is_prototype_key(std::string_view key) {
  return key == "__proto__" || key == "constructor" || key == "prototype";
}

[[noreturn]] void refuse_prototype_key(const std::string& key) {
  throw StructuredError("Detected property " + key +
                        ". This is a prototype pollution risk, please remove it from your object.");
}

void validate_path(const Path& path) {
  // Every segment is checked, not only the last, so no path walks through or creates a member with
  // these names.
  for (const auto& segment : path)
    if (is_prototype_key(segment)) refuse_prototype_key(segment);
}

// Accepts plain decimal digits only. A sign, a space, an empty segment or a value too large for
// size_t throws.
std::size_t parse_index(const std::string& segment) {
  std::size_t index = 0;
  auto [end, ec] = std::from_chars(segment.data(), segment.data() + segment.size(), index);
  if (ec != std::errc() || end != segment.data() + segment.size() || segment.empty())
    throw StructuredError("Invalid annotation path");
  return index;
}

// The slot a path names. A missing object member is created when it is the
// last step (an annotation may name a member the JSON left out).
Value& resolve(Value& root, const Path& path, const void** container = nullptr) {
  // When container is given, it receives the identity of the value holding the returned slot (for
  // a map entry, the map itself). It stays untouched for an empty path, which names root.
  Value* current = &root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (container) *container = current->identity();
    const std::string& segment = path[i];
    const bool last = i + 1 == path.size();
    switch (current->kind()) {
      case Value::Kind::Array:
      case Value::Kind::Set: {
        auto& items =
            current->kind() == Value::Kind::Array ? current->as_array().items : current->as_set().members;
        std::size_t index = parse_index(segment);
        if (index >= items.size()) throw StructuredError("Invalid annotation path");
        current = &items[index];
        break;
      }
      case Value::Kind::Object: {
        auto& members = current->as_object().members;
        auto it =
            std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == segment; });
        if (it != members.end()) {
          current = &it->second;
        } else if (last) {
          // Only a missing final member is added, as undefined; a missing member earlier in the
          // path throws.
          current = &members.emplace_back(segment, Value()).second;
        } else {
          throw StructuredError("Invalid annotation path");
        }
        break;
      }
      case Value::Kind::Map: {
        auto& entries = current->as_map().entries;
        std::size_t row = parse_index(segment);
        // A map step uses two segments: the entry's row, then 0 for its key or 1 for its value. So
        // "m.2.1" is the value of the third entry.
        if (last || row >= entries.size()) throw StructuredError("Invalid annotation path");
        const std::string& side = path[++i];
        if (side != "0" && side != "1") throw StructuredError("Invalid annotation path");
        current = side == "0" ? &entries[row].first : &entries[row].second;
        break;
      }
      default:
        throw StructuredError("Invalid annotation path");
    }
  }
  return *current;
}

// ---------------------------------------------------------------- decode ----

// Builds a Value straight from the parser's events, without a JSON tree in
// between. Duplicate keys end as the script's JSON.parse leaves them: the
// last value at the first key's position.
class ValueBuilder {
 public:
  Value result;

  bool null() { return add(nullptr); }
  bool boolean(bool b) { return add(b); }
  // Integers become doubles, as they do in the script's JSON.parse.
  bool number_integer(std::int64_t n) { return add(static_cast<double>(n)); }
  bool number_unsigned(std::uint64_t n) { return add(static_cast<double>(n)); }
  bool number_float(double d, const std::string&) { return add(d); }
  bool string(std::string& text) { return add(Value(std::move(text))); }
  // Any handler returning false stops sax_parse, which then reports failure; binary and parse
  // errors both take this path.
  bool binary(std::vector<std::uint8_t>&) { return false; }
  bool start_object(std::size_t) {
    stack_.push_back({Value::object(), {}});
    return true;
  }
  // The key waits in the frame until its value arrives in add.
  bool key(std::string& name) {
    stack_.back().key = std::move(name);
    return true;
  }
  // Duplicate keys are merged when the object closes, before it is added to its parent.
  bool end_object() {
    drop_duplicate_keys(stack_.back().container.as_object().members);
    return finish();
  }
  bool start_array(std::size_t) {
    stack_.push_back({Value::array(), {}});
    return true;
  }
  bool end_array() { return finish(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Frame {
    Value container;
    std::string key;
  };

  // Places a finished value as the result at top level; otherwise it is appended to the open array
  // or paired with the open object's pending key.
  bool add(Value value) {
    if (stack_.empty()) {
      result = std::move(value);
    } else if (stack_.back().container.kind() == Value::Kind::Array) {
      stack_.back().container.as_array().items.push_back(std::move(value));
    } else {
      stack_.back().container.as_object().members.emplace_back(std::move(stack_.back().key),
                                                               std::move(value));
    }
    return true;
  }

  bool finish() {
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    return add(std::move(done));
  }

  // Keeps the first position and the last value of each key, so {"a":1,"b":2,"a":3} becomes
  // {"a":3,"b":2}. The string_view keys point into members, which is not changed until the check
  // is over.
  static void drop_duplicate_keys(std::vector<std::pair<std::string, Value>>& members) {
    if (members.size() < 2) return;
    bool duplicates = false;
    if (members.size() <= 16) {  // the usual case: a few members, no hashing
      for (std::size_t i = 1; i < members.size() && !duplicates; ++i)
        for (std::size_t j = 0; j < i && !duplicates; ++j) duplicates = members[i].first == members[j].first;
    } else {
      std::unordered_map<std::string_view, std::size_t> position;
      position.reserve(members.size());
      for (std::size_t i = 0; i < members.size() && !duplicates; ++i)
        duplicates = !position.emplace(members[i].first, i).second;
    }
    if (!duplicates) return;
    std::vector<std::pair<std::string, Value>> unique;
    std::unordered_map<std::string, std::size_t> at;
    for (auto& [key, value] : members) {
      auto [it, inserted] = at.try_emplace(key, unique.size());
      if (inserted)
        unique.emplace_back(key, std::move(value));
      else
        unique[it->second].second = std::move(value);
    }
    members = std::move(unique);
  }

  std::vector<Frame> stack_;
};

// The meta member as an ordered document for the annotation walk (it is small).
ordered_json ordered(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Array: {
      ordered_json out = ordered_json::array();
      for (const auto& item : v.as_array().items) out.push_back(ordered(item));
      return out;
    }
    case Value::Kind::Object: {
      ordered_json out = ordered_json::object();
      for (const auto& [key, item] : v.as_object().members) out[key] = ordered(item);
      return out;
    }
    case Value::Kind::Boolean:
      return v.as_bool();
    case Value::Kind::Number:
      return v.as_number();
    case Value::Kind::String:
      return v.as_string();
    default:
      // The builder makes only JSON kinds, so other kinds cannot reach this point from decode.
      return nullptr;
  }
}

// How the script would print an annotation in an error message.
std::string annotation_text(const ordered_json& type) {
  if (type.is_string()) return type.get<std::string>();
  if (type.is_array()) {
    std::string out;
    for (std::size_t i = 0; i < type.size(); ++i) {
      if (i) out += ',';
      // Arrays join with commas like the script's String(array), so ["typed-array","Int8Array"]
      // prints as typed-array,Int8Array.
      out += annotation_text(type[i]);
    }
    return out;
  }
  if (type.is_null()) return "null";
  if (type.is_object()) return "[object Object]";
  std::string out;
  append_json(out, type);
  return out;
}

// Number(text) for the texts the encoder writes, falling back to NaN.
double number_from_text(const std::string& text) {
  // from_chars takes no leading '+', so "+Infinity" is matched here by hand, while "-0" reads as
  // negative zero.
  if (text == "Infinity" || text == "+Infinity") return INFINITY;
  if (text == "-Infinity") return -INFINITY;
  double value = NAN;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return NAN;
  return value;
}

bool is_typed_array_name(const std::string& name) {
  static constexpr std::string_view kNames[] = {"Int8Array",   "Uint8Array",   "Uint8ClampedArray",
                                                "Int16Array",  "Uint16Array",  "Int32Array",
                                                "Uint32Array", "Float32Array", "Float64Array"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Rebuilds one annotated value from its JSON form. Throws on an unknown annotation or on a JSON
// form that does not fit it.
Value untransform(const ordered_json& type, const Value& current) {
  auto unknown = [&] { return StructuredError("Unknown transformation: " + annotation_text(type)); };
  if (type.is_array()) {
    if (type.size() != 2 || type[0] != "typed-array" || !type[1].is_string() ||
        !is_typed_array_name(type[1].get<std::string>()))
      throw unknown();
    if (current.kind() != Value::Kind::Array) throw StructuredError("Invalid typed array");
    std::vector<double> elements;
    for (const auto& item : current.as_array().items) {
      // A null stands where append_json_number wrote a non-finite element, and it reads back as 0.
      if (item.kind() == Value::Kind::Number)
        elements.push_back(item.as_number());
      else if (item.is_null())
        elements.push_back(0);
      else
        throw StructuredError("Invalid typed array");
    }
    return Value::typed_array(type[1].get<std::string>(), std::move(elements));
  }
  if (!type.is_string()) throw unknown();
  const std::string& name = type.get_ref<const std::string&>();
  auto text = [&](const char* what) -> const std::string& {
    if (current.kind() != Value::Kind::String) throw StructuredError(std::string("Invalid ") + what);
    return current.as_string();
  };
  if (name == "undefined") return Value();
  if (name == "bigint") return Value::big_int(text("big integer"));
  if (name == "Date") {
    std::int64_t ms;
    // A finite number within the Date range is taken as milliseconds, with its fraction cut toward
    // zero. Any other form must be an ISO text.
    if (current.kind() == Value::Kind::Number && std::isfinite(current.as_number()) &&
        std::fabs(current.as_number()) <= 8.64e15)
      return Value::date(static_cast<std::int64_t>(current.as_number()));
    if (!parse_iso_date(text("date"), ms)) throw StructuredError("Invalid date");
    return Value::date(ms);
  }
  if (name == "Error") {
    if (current.kind() != Value::Kind::Object) throw StructuredError("Invalid error");
    // Missing or non-string members fall back to the name "Error" and an empty message.
    auto member = [&](const char* key, const char* fallback) {
      const Value* v = current.find(key);
      return v && v->kind() == Value::Kind::String ? v->as_string() : std::string(fallback);
    };
    return Value::error(member("name", "Error"), member("message", ""));
  }
  if (name == "regexp") {
    const std::string& literal = text("regular expression");
    // The source lies between the first and the last slash, and the flags follow: "/a/b/gi" gives
    // source "a/b" and flags "gi". A lone "/" has its last slash at position 0 and is refused.
    std::size_t last = literal.rfind('/');
    if (literal.empty() || literal[0] != '/' || last == 0 || last == std::string::npos)
      throw StructuredError("Invalid regular expression");
    return Value::regexp(literal.substr(1, last - 1), literal.substr(last + 1));
  }
  if (name == "set") {
    if (current.kind() != Value::Kind::Array) throw StructuredError("Invalid set");
    return Value::set(current.as_array().items);
  }
  if (name == "map") {
    if (current.kind() != Value::Kind::Array) throw StructuredError("Invalid map");
    std::vector<std::pair<Value, Value>> entries;
    for (const auto& pair : current.as_array().items) {
      if (pair.kind() != Value::Kind::Array || pair.as_array().items.size() != 2)
        throw StructuredError("Invalid map");
      entries.emplace_back(pair.as_array().items[0], pair.as_array().items[1]);
    }
    return Value::map(std::move(entries));
  }
  if (name == "number") {
    // An already numeric value passes through. The encoder annotates only NaN, ±Infinity and -0,
    // which it writes as strings.
    if (current.kind() == Value::Kind::Number) return current;
    return number_from_text(text("number"));
  }
  if (name == "URL") return Value::url(text("URL"));
  throw unknown();
}

// Annotations apply children first: a container's members are restored
// while it is still an array, then the container itself.
void apply_annotations(Value& root, const ordered_json& tree, const Path& origin) {
  if (tree.is_null()) return;
  auto extend = [&](const std::string& key) {
    Path path = origin;
    for (auto& segment : parse_path(key)) path.push_back(std::move(segment));
    return path;
  };
  // The object form maps dotted paths, relative to origin, to subtrees. The array form is [type]
  // or [type, {child path: subtree}], for example ["map", {"0.1": ["Date"]}].
  if (tree.is_object()) {
    for (const auto& [key, subtree] : tree.items()) apply_annotations(root, subtree, extend(key));
    return;
  }
  if (!tree.is_array() || tree.empty()) throw StructuredError("Invalid annotation");
  if (tree.size() > 1) {
    if (!tree[1].is_object()) throw StructuredError("Invalid annotation");
    for (const auto& [key, child] : tree[1].items()) apply_annotations(root, child, extend(key));
  }
  // The origin is checked for prototype names only here, at the slot being rewritten; its children
  // were already restored through their own paths.
  validate_path(origin);
  Value& slot = resolve(root, origin);
  slot = untransform(tree[0], slot);
}

// Returns the value at a representative path, refusing prototype names just as share paths do.
Value value_at(Value& root, const std::string& path_text) {
  Path path = parse_path(path_text);
  validate_path(path);
  return resolve(root, path);
}

// Children of a container value, or empty.
void children_of(const Value& v, std::vector<const Value*>& out) {
  out.clear();
  switch (v.kind()) {
    case Value::Kind::Array:
      for (const auto& item : v.as_array().items) out.push_back(&item);
      break;
    case Value::Kind::Set:
      for (const auto& item : v.as_set().members) out.push_back(&item);
      break;
    case Value::Kind::Object:
      for (const auto& member : v.as_object().members) out.push_back(&member.second);
      break;
    case Value::Kind::Map:
      for (const auto& [key, value] : v.as_map().entries) {
        out.push_back(&key);
        out.push_back(&value);
      }
      break;
    default:
      break;
  }
}

bool is_container(const Value& v) {
  auto k = v.kind();
  return k == Value::Kind::Array || k == Value::Kind::Object || k == Value::Kind::Set ||
         k == Value::Kind::Map;
}

// Whether `target` is `from` or one of its descendants.
bool reaches(const Value& from, const void* target) {
  std::vector<const Value*> pending{&from}, children;
  std::unordered_map<const void*, bool> visited;
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    if (v->identity() == target) return true;
    // visited stops repeats through shared or cyclic parts. Inline values are not containers, so
    // their null identity never enters it.
    if (!is_container(*v) || !visited.emplace(v->identity(), true).second) continue;
    children_of(*v, children);
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return false;
}

// Counts share paths over one decode; past 10,000 the text is refused, which bounds the calls to
// resolve and reaches.
class EqualityBudget {
 public:
  void spend() {
    if (++used_ > 10'000) throw StructuredError("Too many shared references");
  }

 private:
  int used_ = 0;
};

// Places one instance at more paths. Where that closes a cycle the slot
// gets a weak reference, so the value can still be freed.
void share_at(Value& root, const ordered_json& paths, const Value& instance, EqualityBudget& budget) {
  if (!paths.is_array()) throw StructuredError("Invalid referential equalities");
  for (const auto& path_text : paths) {
    budget.spend();
    if (!path_text.is_string()) throw StructuredError("Invalid referential equalities");
    Path path = parse_path(path_text.get<std::string>());
    validate_path(path);
    const void* container = nullptr;
    Value& slot = resolve(root, path, &container);
    // A container placed inside itself or below itself would form an owning cycle that shared_ptr
    // never frees, so such a slot gets a weak link. For a root with "self" naming it, the holder
    // of "self" is root, which root reaches.
    slot = is_container(instance) && reaches(instance, container) ? instance.weak_reference() : instance;
  }
}

// Accepts the encoder's two shapes: an object mapping each representative path to the paths that
// share it, or an array. In the array, the first element lists paths sharing the root and an
// optional second element is such an object.
void apply_referential_equalities(Value& root, const ordered_json& notes) {
  EqualityBudget budget;
  auto apply_map = [&](const ordered_json& map) {
    if (!map.is_object()) throw StructuredError("Invalid referential equalities");
    for (const auto& [representative, identical] : map.items())
      share_at(root, identical, value_at(root, representative), budget);
  };
  if (notes.is_array()) {
    if (notes.empty()) return;
    share_at(root, notes[0], root, budget);
    if (notes.size() > 1) apply_map(notes[1]);
  } else {
    apply_map(notes);
  }
}

// Shared references may turn the tree into a graph. Refuse graphs whose
// expansion (what the handler-facing JSON holds, cycles cut to null) is too
// deep or too large, and references to instances that did not survive.
void check_reference_graph(const Value& root) {
  constexpr std::uint64_t kMaxExpandedNodes = 1'000'000;
  struct Extent {
    std::uint64_t nodes;
    int depth;
    bool done;
  };
  std::unordered_map<const void*, Extent> extents;
  struct Frame {
    const Value* value;
    std::vector<const Value*> children;
    std::size_t next = 0;
    Extent extent{1, 1, false};
  };
  std::vector<Frame> stack;
  // Each entered instance is marked in progress until its frame finishes, so meeting it again
  // below itself counts as a cycle.
  auto enter = [&](const Value* v) {
    Frame frame{v, {}};
    // children_of reads through as_array and the like, which throw for a link whose target is
    // gone.
    children_of(*v, frame.children);
    if (v->identity()) extents[v->identity()] = Extent{0, 0, false};
    stack.push_back(std::move(frame));
  };
  enter(&root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      const Value* child = top.children[top.next++];
      const void* id = child->identity();
      if (id) {
        auto it = extents.find(id);
        if (it != extents.end()) {
          if (!it->second.done) {  // a cycle: read as null
            top.extent.nodes += 1;
            top.extent.depth = std::max(top.extent.depth, 2);
            continue;
          }
          // A finished instance met again adds its memoised size. In a chain of arrays where each
          // holds the previous one twice, the count roughly doubles per level and trips the cap
          // without the expansion being walked.
          top.extent.nodes += it->second.nodes;
          top.extent.depth = std::max(top.extent.depth, it->second.depth + 1);
          continue;
        }
        enter(child);
      } else {
        top.extent.nodes += 1;
        top.extent.depth = std::max(top.extent.depth, 2);
      }
      continue;
    }
    Extent finished = top.extent;
    finished.done = true;
    // The caps are checked as each instance finishes, so a graph is refused as soon as any part of
    // it expands too far.
    if (finished.nodes > kMaxExpandedNodes || finished.depth > 2 * kMaxDepth)
      throw StructuredError("Shared references expand too far");
    if (const void* id = top.value->identity()) extents[id] = finished;
    stack.pop_back();
    if (!stack.empty()) {
      stack.back().extent.nodes += finished.nodes;
      stack.back().extent.depth = std::max(stack.back().extent.depth, finished.depth + 1);
    }
  }
}

// ---------------------------------------------------------------- encode ----

class Encoder {
 public:
  // Output is {"json":<form>}, with ,"meta":{...} added before the closing brace when there are
  // annotations or shared instances. "values" precedes "referentialEqualities".
  std::string run(const Value& root) {
    out_ = "{\"json\":";
    ordered_json values = walk(root);
    ordered_json meta = ordered_json::object();
    if (!values.is_null()) meta["values"] = std::move(values);
    ordered_json equalities = referential_equalities();
    if (!equalities.is_null()) meta["referentialEqualities"] = std::move(equalities);
    if (!meta.empty()) {
      out_ += ",\"meta\":";
      append_json(out_, meta);
    }
    out_ += '}';
    return std::move(out_);
  }

 private:
  // Holds the byte range in out_ of an instance's first rendering and the annotations that
  // rendering produced.
  struct Seen {
    std::size_t begin, end;
    ordered_json annotations;
  };

  // Writes the JSON form of v and returns its annotations (null when none).
  ordered_json walk(const Value& v) {
    // Every path at which an instance is met is recorded first, including paths where it is a
    // cycle written as null, so the decoder can put it back there.
    const void* id = v.identity();
    if (id) {
      auto [it, inserted] = identity_index_.try_emplace(id, identities_.size());
      if (inserted)
        identities_.push_back({path_});
      else
        identities_[it->second].push_back(path_);
      // A repeat of a finished instance copies its earlier text and annotations; the sharing
      // itself is restored from identities_, not from the text.
      if (auto seen = seen_.find(id); seen != seen_.end()) {
        std::string copy = out_.substr(seen->second.begin, seen->second.end - seen->second.begin);
        out_ += copy;
        return seen->second.annotations;
      }
    }
    const std::size_t begin = out_.size();
    ordered_json annotations;
    switch (v.kind()) {
      // Undefined has no JSON form, so it is written as null and annotated.
      case Value::Kind::Undefined:
        out_ += "null";
        return ordered_json::array({"undefined"});
      case Value::Kind::Null:
        out_ += "null";
        return nullptr;
      case Value::Kind::Boolean:
        out_ += v.as_bool() ? "true" : "false";
        return nullptr;
      case Value::Kind::Number: {
        double n = v.as_number();
        // NaN, ±Infinity and -0 have no JSON number form, so they are written as strings with a
        // "number" annotation that number_from_text reads back.
        if (std::isnan(n)) {
          out_ += "\"NaN\"";
        } else if (std::isinf(n)) {
          out_ += n > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        } else if (n == 0 && std::signbit(n)) {
          out_ += "\"-0\"";
        } else {
          append_json_number(out_, n);
          return nullptr;
        }
        return ordered_json::array({"number"});
      }
      case Value::Kind::String:
        append_json_string(out_, v.as_string());
        return nullptr;
      case Value::Kind::BigInt:
        append_json_string(out_, v.as_big_int().digits);
        return ordered_json::array({"bigint"});
      case Value::Kind::Date:
        append_json_string(out_, format_iso_date(v.as_date().ms));
        annotations = ordered_json::array({"Date"});
        break;
      case Value::Kind::Error:
        out_ += "{\"name\":";
        append_json_string(out_, v.as_error().name);
        out_ += ",\"message\":";
        append_json_string(out_, v.as_error().message);
        out_ += '}';
        annotations = ordered_json::array({"Error"});
        break;
      case Value::Kind::RegExp:
        append_json_string(out_, "/" + v.as_regexp().source + "/" + v.as_regexp().flags);
        annotations = ordered_json::array({"regexp"});
        break;
      case Value::Kind::Url:
        append_json_string(out_, v.as_url().href);
        annotations = ordered_json::array({"URL"});
        break;
      case Value::Kind::TypedArray: {
        out_ += '[';
        bool first = true;
        for (double d : v.as_typed_array().elements) {
          if (!first) out_ += ',';
          first = false;
          append_json_number(out_, d);
        }
        out_ += ']';
        annotations =
            ordered_json::array({ordered_json::array({"typed-array", v.as_typed_array().element_type})});
        break;
      }
      case Value::Kind::Array:
      case Value::Kind::Object:
      case Value::Kind::Set:
      case Value::Kind::Map:
        // A container already on the way down is a cycle: written as null.
        if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
          out_ += "null";
          return nullptr;
        }
        ancestors_.push_back(id);
        annotations = walk_container(v);
        ancestors_.pop_back();
        break;
    }
    // Only node kinds reach this line, each with an identity; inline kinds returned above.
    seen_[id] = Seen{begin, out_.size(), annotations};
    return annotations;
  }

  // Returns null for a plain array or object with no annotated descendants, and the flattened
  // child map when some exist. Sets and maps return ["set"] or ["map"], or the type together with
  // that child map.
  ordered_json walk_container(const Value& v) {
    ordered_json inner = ordered_json::object();
    const char* type = nullptr;
    auto child = [&](const std::string& key, const Value& item) {
      path_.push_back(key);
      add_inner(inner, key, walk(item));
      path_.pop_back();
    };
    auto items = [&](const std::vector<Value>& list) {
      out_ += '[';
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out_ += ',';
        child(std::to_string(i), list[i]);
      }
      out_ += ']';
    };
    switch (v.kind()) {
      case Value::Kind::Array:
        items(v.as_array().items);
        break;
      case Value::Kind::Set:
        type = "set";
        items(v.as_set().members);
        break;
      case Value::Kind::Object: {
        out_ += '{';
        bool first = true;
        for (const auto& [key, item] : v.as_object().members) {
          // Prototype names are refused when writing too, so such a key never reaches the JSON
          // text.
          if (is_prototype_key(key)) refuse_prototype_key(key);
          if (!first) out_ += ',';
          first = false;
          append_json_string(out_, key);
          out_ += ':';
          child(key, item);
        }
        out_ += '}';
        break;
      }
      case Value::Kind::Map: {
        type = "map";
        out_ += '[';
        const auto& entries = v.as_map().entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (i) out_ += ',';
          // Each entry is walked as a [key, value] array of its own.
          std::string row = std::to_string(i);
          path_.push_back(row);
          ordered_json pair = ordered_json::object();
          out_ += '[';
          path_.push_back("0");
          add_inner(pair, "0", walk(entries[i].first));
          path_.back() = "1";
          out_ += ',';
          add_inner(pair, "1", walk(entries[i].second));
          path_.pop_back();
          out_ += ']';
          path_.pop_back();
          // An entry's annotations sit under its row, so a Date key in the third entry gives
          // {"2.0": ["Date"]}.
          if (!pair.empty()) add_inner(inner, row, std::move(pair));
        }
        out_ += ']';
        break;
      }
      default:
        break;
    }
    if (inner.empty()) return type ? ordered_json::array({type}) : ordered_json();
    if (type) return ordered_json::array({type, std::move(inner)});
    return inner;
  }

  // Annotations below a plain container are flattened into dotted paths.
  static void add_inner(ordered_json& inner, const std::string& key, ordered_json annotations) {
    // Keys are escaped so that a point inside a key is not read as a separator; {a: {b: Date}}
    // gives {"a.b": ["Date"]}.
    if (annotations.is_array()) {
      inner[escape_key(key)] = std::move(annotations);
    } else if (annotations.is_object()) {
      for (auto& [sub, tree] : annotations.items()) inner[escape_key(key) + "." + sub] = std::move(tree);
    }
  }

  // For each instance met at more than one path, the shortest path is the representative and the
  // others share it; the stable sort makes the earliest of equal lengths win. A root instance,
  // whose path is empty, goes in the array form, so a root r with r.self = r gives [["self"]].
  ordered_json referential_equalities() const {
    ordered_json result = ordered_json::object();
    ordered_json root_paths;
    for (const auto& paths : identities_) {
      if (paths.size() <= 1) continue;
      std::vector<const Path*> sorted;
      for (const auto& p : paths) sorted.push_back(&p);
      std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
      ordered_json identical = ordered_json::array();
      for (std::size_t i = 1; i < sorted.size(); ++i) identical.push_back(stringify_path(*sorted[i]));
      if (sorted[0]->empty())
        root_paths = std::move(identical);
      else
        result[stringify_path(*sorted[0])] = std::move(identical);
    }
    if (!root_paths.is_null()) {
      if (result.empty()) return ordered_json::array({root_paths});
      return ordered_json::array({root_paths, result});
    }
    return result.empty() ? ordered_json() : result;
  }

  std::string out_;
  Path path_;
  std::vector<const void*> ancestors_;
  std::vector<std::vector<Path>> identities_;  // in order of first encounter
  std::unordered_map<const void*, std::size_t> identity_index_;
  // seen_ is filled only when an instance's walk finishes, so a container is not in it while its
  // own children are walked.
  std::unordered_map<const void*, Seen> seen_;
};

}  // namespace

std::string encode(const Value& value) {
  return Encoder().run(value);
}

Value decode(std::string_view text) {
  // Depth is checked on the raw text before anything is built, so later recursion over the value
  // never meets a deeper tree.
  if (json_nesting_depth(text, kMaxDepth) > kMaxDepth)
    throw StructuredError("Structured JSON is nested too deeply");
  ValueBuilder builder;
  bool parsed = false;
  try {
    // Parser exceptions and handler refusals both end as "Invalid JSON".
    parsed = nlohmann::json::sax_parse(text, &builder);
  } catch (const nlohmann::json::exception&) {
  }
  if (!parsed) throw StructuredError("Invalid JSON");
  if (builder.result.kind() != Value::Kind::Object)
    throw StructuredError("Structured JSON must be an object");
  Value root;
  // A missing "json" member leaves root undefined.
  if (const Value* json = builder.result.find("json")) root = *json;
  const Value* meta_value = builder.result.find("meta");
  if (!meta_value || meta_value->is_null()) return root;
  if (meta_value->kind() != Value::Kind::Object) throw StructuredError("Invalid meta");
  ordered_json meta = ordered(*meta_value);
  // Annotations go first, so the instances that referential equalities place are already restored;
  // a shared Date is placed as a Date, not as its text.
  if (auto values = meta.find("values"); values != meta.end()) apply_annotations(root, *values, {});
  if (auto refs = meta.find("referentialEqualities"); refs != meta.end() && !refs->is_null()) {
    apply_referential_equalities(root, *refs);
    // Only shared references can turn the tree into a graph, so the check runs only after they are
    // applied.
    check_reference_graph(root);
  }
  return root;
}

}  // namespace morvik::structured
