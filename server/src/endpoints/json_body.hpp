#pragma once

#include <nlohmann/json.hpp>

#include "http/message.hpp"
#include "rpc/rpc_error.hpp"

namespace morvik::endpoints {

// The request's JSON body; a body that is not JSON is a BAD_REQUEST.
inline nlohmann::json json_body(const http::HttpRequest& request) {
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded()) throw rpc::RpcError(rpc::ErrorCode::BadRequest, "Request body must be JSON");
  return body;
}

inline http::HttpResponse no_store(http::HttpResponse response) {
  response.set_header("Cache-Control", "no-store");
  return response;
}

}  // namespace morvik::endpoints
