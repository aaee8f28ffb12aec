// A customer account as every layer sees it: the record behind a login
// session, handed to customer-only procedures and endpoints.
#pragma once

#include <cstdint>
#include <string>

namespace morvik::shop {

struct Customer {
  std::int64_t id = 0;
  std::string email;  // trimmed, lower case
  std::int64_t balance_cents = 0;
  bool has_password = false;
};

}  // namespace morvik::shop
