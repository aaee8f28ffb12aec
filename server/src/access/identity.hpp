// Who may call a procedure or endpoint, and the staff identity behind a bearer token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvik::access {

enum class Access { Public, Customer, Staff };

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

}  // namespace morvik::access
