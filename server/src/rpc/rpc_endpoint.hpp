// The /rpc endpoint: batched calls in, one sealed answer per call out.
//   GET  /rpc/<p0>,<p1>?batch=1&input={"0": sealed, "1": sealed}   queries
//   POST /rpc/<p0>,<p1>?batch=1  body {"0": sealed, ...}            mutations
// The reply is a JSON array with {"result":{"data": sealed}} or
// {"error": sealed} per call; one failing call never fails the others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "access/gate.hpp"
#include "channel/payload_transformer.hpp"
#include "rpc/answer_cache.hpp"
#include "rpc/procedure_registry.hpp"

namespace morvik::rpc {

struct RpcRequest {
  std::string_view method;  // "GET" or "POST"
  std::string_view paths;   // what follows "/rpc/", still percent-encoded
  std::string_view query;   // raw query string
  std::string_view body;
  std::string_view authorization;
  bool body_too_large = false;            // the body was over the limit and not read
  std::string_view client = {};           // the peer's IP address
  std::string_view idempotency_key = {};  // the Idempotency-Key header
};

struct RpcResponse {
  int status = 200;
  std::string body;  // JSON
};

class RpcEndpoint {
 public:
  // Batches of more calls than max_calls are refused as a whole. Without
  // answers, every call runs its handler.
  RpcEndpoint(const ProcedureRegistry& registry, const access::Gate& gate,
              const channel::PayloadTransformer& transformer, const AnswerCache* answers = nullptr,
              std::size_t max_calls = 64)
      : registry_(registry),
        gate_(gate),
        transformer_(transformer),
        answers_(answers),
        max_calls_(max_calls) {}

  RpcResponse handle(const RpcRequest& request) const;

 private:
  const ProcedureRegistry& registry_;
  const access::Gate& gate_;
  const channel::PayloadTransformer& transformer_;
  const AnswerCache* answers_;
  std::size_t max_calls_;
};

}  // namespace morvik::rpc
