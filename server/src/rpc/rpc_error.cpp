#include "rpc/rpc_error.hpp"

namespace morvik::rpc {

namespace {
struct CodeInfo {
  std::string_view name;
  int json_rpc;
  int http;
};
CodeInfo info(ErrorCode code) {
  switch (code) {
    case ErrorCode::ParseError:
      return {"PARSE_ERROR", -32700, 400};
    case ErrorCode::BadRequest:
      return {"BAD_REQUEST", -32600, 400};
    case ErrorCode::InternalServerError:
      return {"INTERNAL_SERVER_ERROR", -32603, 500};
    case ErrorCode::NotImplemented:
      return {"NOT_IMPLEMENTED", -32603, 501};
    case ErrorCode::Unauthorized:
      return {"UNAUTHORIZED", -32001, 401};
    case ErrorCode::Forbidden:
      return {"FORBIDDEN", -32003, 403};
    case ErrorCode::NotFound:
      return {"NOT_FOUND", -32004, 404};
    case ErrorCode::MethodNotSupported:
      return {"METHOD_NOT_SUPPORTED", -32005, 405};
    case ErrorCode::Timeout:
      return {"TIMEOUT", -32008, 408};
    case ErrorCode::Conflict:
      return {"CONFLICT", -32009, 409};
    case ErrorCode::PreconditionFailed:
      return {"PRECONDITION_FAILED", -32012, 412};
    case ErrorCode::PayloadTooLarge:
      return {"PAYLOAD_TOO_LARGE", -32013, 413};
    case ErrorCode::UnprocessableContent:
      return {"UNPROCESSABLE_CONTENT", -32022, 422};
    case ErrorCode::TooManyRequests:
      return {"TOO_MANY_REQUESTS", -32029, 429};
    case ErrorCode::ClientClosedRequest:
      return {"CLIENT_CLOSED_REQUEST", -32099, 499};
  }
  return {"INTERNAL_SERVER_ERROR", -32603, 500};
}
}  // namespace

std::string_view code_name(ErrorCode code) {
  return info(code).name;
}
int json_rpc_code(ErrorCode code) {
  return info(code).json_rpc;
}
int http_status(ErrorCode code) {
  return info(code).http;
}

}  // namespace morvik::rpc
