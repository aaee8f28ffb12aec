// How a refusal or an unreadable input reaches the caller, for both
// transports in one table: the RPC error code, and the HTTP status and body
// of a plain endpoint ({"error": message}, with `code` for a refusal).
#pragma once

#include "http/message.hpp"
#include "input/input_error.hpp"
#include "rpc/rpc_error.hpp"
#include "shop/refusal.hpp"

namespace morvik::transport {

rpc::RpcError rpc_error(const shop::Refusal& refusal);
rpc::RpcError rpc_error(const input::InputError& error);

http::HttpResponse http_error(const shop::Refusal& refusal);
http::HttpResponse http_error(const input::InputError& error);

}  // namespace morvik::transport
