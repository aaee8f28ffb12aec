// An input that cannot be read: a missing or malformed member, a body that is
// not JSON. The message names what is wrong, for whoever sent the request;
// both transports answer it as a bad request. Where the member and the rule
// it broke are known they travel along, so the answer can be worded in the
// caller's language.
#pragma once

#include <stdexcept>
#include <string>

namespace morvik::input {

enum class Rule {
  malformed,     // anything else: not the expected kind, not JSON at all
  required,      // absent or empty
  too_long,      // text longer than `max` characters
  out_of_range,  // a number outside `min`..`max`
};

struct Fault {
  Rule rule = Rule::malformed;
  std::string member;
  std::string min, max;
};

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message, Fault fault = {})
      : std::runtime_error(message), fault_(std::move(fault)) {}
  const Fault& fault() const { return fault_; }

 private:
  Fault fault_;
};

}  // namespace morvik::input
