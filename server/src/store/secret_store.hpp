// Secrets of outside services (app secrets, API keys), kept apart from the
// ordinary settings so that no settings read can hand one out, and sealed
// under the key that lives outside the database. Callers never log or return
// a value; a screen shows at most whether one is set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "store/secret_box.hpp"

namespace morvik::store {

class SecretStore {
 public:
  SecretStore(Database& db, const SecretBox& box) : db_(db), box_(box) {}

  // None when absent or sealed under another key. A value stored before
  // secrets were sealed is sealed on its first read.
  std::optional<std::string> get(std::string_view key) const;
  void put(std::string_view key, std::string_view value);
  void remove(std::string_view key);

 private:
  Database& db_;
  const SecretBox& box_;
};

}  // namespace morvik::store
