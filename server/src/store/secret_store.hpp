// Secrets of outside services (app secrets, API keys), kept apart from the
// ordinary settings so that no settings read can hand one out. Callers never
// log or return a value; a screen shows at most whether one is set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"

namespace morvik::store {

class SecretStore {
 public:
  explicit SecretStore(Database& db) : db_(db) {}

  std::optional<std::string> get(std::string_view key) const;
  void put(std::string_view key, std::string_view value);
  void remove(std::string_view key);

 private:
  Database& db_;
};

}  // namespace morvik::store
