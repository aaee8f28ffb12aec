// Staff as the shop knows them: apart from customers, each behind the
// console's bearer token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvik::shop {

struct StaffMember {
  std::int64_t id = 0;
  std::string email;
};

// Resolves the console's bearer token; the staff service implements it.
class StaffVerifier {
 public:
  virtual ~StaffVerifier() = default;
  virtual std::optional<StaffMember> verify(std::string_view bearer_token) const = 0;
};

}  // namespace morvik::shop
