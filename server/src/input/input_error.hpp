// An input that cannot be read: a missing or malformed member, a body that is
// not JSON. The message names what is wrong, for whoever sent the request;
// both transports answer it as a bad request.
#pragma once

#include <stdexcept>

namespace morvik::input {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace morvik::input
