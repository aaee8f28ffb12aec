// How a refusal or an unreadable input reaches the caller, for both
// transports in one table: the RPC error code, and the HTTP status and body
// of a plain endpoint ({"error": message}, with `code` for a refusal).
#pragma once

#include "http/message.hpp"
#include "input/input.hpp"
#include "rpc/rpc_error.hpp"
#include "shop/refusal.hpp"

namespace morvik::transport {

rpc::RpcError rpc_error(const shop::Refusal& refusal);
// An unreadable input is worded in the language the request names in its
// `locale` member (the storefront's forms send theirs); without one it keeps
// the reader's own message.
rpc::RpcError rpc_error(const input::InputError& error, const input::Input& request);

http::HttpResponse http_error(const shop::Refusal& refusal);
http::HttpResponse http_error(const input::InputError& error, const input::Input& request);

}  // namespace morvik::transport
