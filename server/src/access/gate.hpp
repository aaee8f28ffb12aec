// Who is calling. Every procedure and plain endpoint is registered with its
// access level; the gate runs before the handler and hands it the caller:
// the customer behind the input's `sessionToken`, or the staff member behind
// the `authorization: Bearer <token>` header. A handler never checks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "access/identity.hpp"
#include "input/input.hpp"
#include "shop/customer.hpp"

namespace morvik::access {

// Public calls have neither; the gate fills what the access level needs.
struct Caller {
  std::optional<shop::Customer> customer;
  std::optional<shop::StaffMember> staff;
};

std::string_view access_name(Access access);  // "public", "customer", "staff"

class Gate {
 public:
  // The customer a session token belongs to, or nothing when it is unknown or has ended.
  using CustomerBySession = std::function<std::optional<shop::Customer>(const std::string& session_token)>;

  Gate(CustomerBySession customers, const shop::StaffVerifier& staff)
      : customers_(std::move(customers)), staff_(staff) {}

  // The caller, when `access` lets them in; otherwise throws shop::Refusal
  // (unauthorized) with a message in the input's `locale` (Chinese without one).
  Caller admit(Access access, const input::Input& input, std::string_view authorization) const;

 private:
  CustomerBySession customers_;
  const shop::StaffVerifier& staff_;
};

// Until the staff service exists: no token is anyone's, so staff-only calls
// are refused.
class NoStaff : public shop::StaffVerifier {
 public:
  std::optional<shop::StaffMember> verify(std::string_view) const override { return std::nullopt; }
};

}  // namespace morvik::access
