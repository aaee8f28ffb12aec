// The one failure domain code reports: the shop refuses a request, for a
// reason, with a message for the customer. The transports map each reason to
// their own status in one place (transport/refusals.hpp).
#pragma once

#include <stdexcept>
#include <string>

namespace morvik::shop {

enum class Reason {
  invalid,               // the request breaks a rule
  unauthorized,          // no caller, or not this one
  not_found,             // nothing by that name, or not the caller's
  out_of_stock,          // fewer units left than asked for
  insufficient_balance,  // the wallet does not cover it
  unavailable,           // no provider or supplier for it right now
  conflict,              // the thing is busy or in another state
  precondition_failed,   // something else has to happen first
  too_many_requests,     // asked too often; wait
  failed,                // it went wrong on our side (a mail that did not go)
};

class Refusal : public std::runtime_error {
 public:
  Refusal(Reason reason, std::string message) : std::runtime_error(std::move(message)), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

}  // namespace morvik::shop
