// Small helpers for writing answers: members that are left out when empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "channel/structured_value.hpp"
#include "shop/money.hpp"
#include "store/catalogue_store.hpp"

namespace morvik::procedures {

template <class T>
void put_optional(structured::Value& object, const char* key, const std::optional<T>& value) {
  if (value) object.set(key, structured::Value(*value));
}

// Cents as a decimal amount, when there are any.
inline void put_cents(structured::Value& object, const char* key, const std::optional<std::int64_t>& cents) {
  if (cents) object.set(key, structured::Value(shop::decimal(*cents)));
}

// prefix + "Zh", "En", "Ja", "Ko".
inline void put_labels(structured::Value& object, const char* prefix, const store::LocalisedText& text) {
  std::string p(prefix);
  put_optional(object, (p + "Zh").c_str(), text.zh);
  put_optional(object, (p + "En").c_str(), text.en);
  put_optional(object, (p + "Ja").c_str(), text.ja);
  put_optional(object, (p + "Ko").c_str(), text.ko);
}

}  // namespace morvik::procedures
