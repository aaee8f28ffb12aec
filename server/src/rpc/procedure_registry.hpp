// Procedures by dotted path ("router.procedure"), each a query (GET, reads)
// or a mutation (POST, writes). Handlers see the opened input and return the
// result value; they never see the connection.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "channel/structured_value.hpp"

namespace morvik::rpc {

enum class ProcedureKind { Query, Mutation };

struct Call {
  std::string_view path;
  const structured::Value& input;
  std::string_view authorization;  // the request's authorization header, if any
  std::string_view client = {};    // the peer's IP address, for per-client limits

  // The input as handlers usually read it (undefined members left out).
  nlohmann::json json() const { return input.to_json(); }
};

using ProcedureHandler = std::function<structured::Value(const Call&)>;

struct Procedure {
  ProcedureKind kind;
  ProcedureHandler handler;
};

class ProcedureRegistry {
 public:
  void query(std::string path, ProcedureHandler handler) {
    add(std::move(path), ProcedureKind::Query, std::move(handler));
  }
  void mutation(std::string path, ProcedureHandler handler) {
    add(std::move(path), ProcedureKind::Mutation, std::move(handler));
  }
  void add(std::string path, ProcedureKind kind, ProcedureHandler handler);
  const Procedure* find(std::string_view path) const;

 private:
  std::map<std::string, Procedure, std::less<>> procedures_;
};

}  // namespace morvik::rpc
