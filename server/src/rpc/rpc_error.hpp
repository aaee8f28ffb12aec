// A failed call as the /rpc endpoint answers it: a code and a message that
// reaches the user unchanged, so it must never carry internals. Handlers
// throw shop::Refusal or input::InputError; transport/refusals.hpp turns
// them into this.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace morvik::rpc {

enum class ErrorCode {
  ParseError,
  BadRequest,
  InternalServerError,
  NotImplemented,
  Unauthorized,
  Forbidden,
  NotFound,
  MethodNotSupported,
  Timeout,
  Conflict,
  PreconditionFailed,
  PayloadTooLarge,
  UnprocessableContent,
  TooManyRequests,
  ClientClosedRequest,
};

std::string_view code_name(ErrorCode code);  // "BAD_REQUEST"
int json_rpc_code(ErrorCode code);           // -32600
int http_status(ErrorCode code);             // 400

class RpcError : public std::runtime_error {
 public:
  RpcError(ErrorCode code, std::string message) : std::runtime_error(std::move(message)), code_(code) {}
  ErrorCode code() const { return code_; }
  std::string_view message() const { return what(); }

 private:
  ErrorCode code_;
};

}  // namespace morvik::rpc
