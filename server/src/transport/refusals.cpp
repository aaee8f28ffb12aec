#include "transport/refusals.hpp"

namespace morvik::transport {

namespace {

using rpc::ErrorCode;
using shop::Reason;

struct Mapping {
  ErrorCode rpc;
  int http_status;
  std::string_view code;  // a plain endpoint's `code`; the purchase forms branch on it
};

Mapping mapping(Reason reason) {
  switch (reason) {
    case Reason::invalid:
      return {ErrorCode::BadRequest, 400, "invalid"};
    case Reason::unauthorized:
      return {ErrorCode::Unauthorized, 401, "unauthorized"};
    case Reason::not_found:
      return {ErrorCode::NotFound, 404, "not_found"};
    case Reason::out_of_stock:
      return {ErrorCode::Conflict, 409, "out_of_stock"};
    case Reason::insufficient_balance:
      return {ErrorCode::PreconditionFailed, 402, "insufficient_balance"};
    // Over RPC the purchase form reads a refused precondition; a plain
    // endpoint says the provider or supplier is away for now.
    case Reason::unavailable:
      return {ErrorCode::PreconditionFailed, 503, "unavailable"};
    case Reason::conflict:
      return {ErrorCode::Conflict, 409, "conflict"};
    case Reason::precondition_failed:
      return {ErrorCode::PreconditionFailed, 412, "precondition_failed"};
    case Reason::too_many_requests:
      return {ErrorCode::TooManyRequests, 429, "too_many_requests"};
    case Reason::failed:
      break;
  }
  return {ErrorCode::InternalServerError, 500, "failed"};
}

}  // namespace

rpc::RpcError rpc_error(const shop::Refusal& refusal) {
  return rpc::RpcError(mapping(refusal.reason()).rpc, refusal.what());
}

rpc::RpcError rpc_error(const input::InputError& error) {
  return rpc::RpcError(ErrorCode::BadRequest, error.what());
}

http::HttpResponse http_error(const shop::Refusal& refusal) {
  Mapping m = mapping(refusal.reason());
  return http::HttpResponse::json(m.http_status, {{"code", m.code}, {"error", refusal.what()}});
}

http::HttpResponse http_error(const input::InputError& error) {
  return http::HttpResponse::error(400, error.what());
}

}  // namespace morvik::transport
