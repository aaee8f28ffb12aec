// Procedures by dotted path ("router.procedure"), each a query (GET, reads)
// or a mutation (POST, writes), each registered with who may call it. The
// access check runs before the handler; handlers see the input and the
// caller and return the result value; they never see the connection.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "access/gate.hpp"
#include "channel/structured_value.hpp"
#include "input/input.hpp"

namespace morvik::rpc {

enum class ProcedureKind { Query, Mutation };

std::string_view kind_name(ProcedureKind kind);  // "query", "mutation"

struct Call {
  std::string_view path;
  const structured::Value& value;  // the input as sent, every structured type intact
  const input::Input& input;       // the same input as JSON (undefined members left out)
  const access::Caller& caller;
  std::string_view authorization = {};    // the raw header (a staff logout revokes its own token)
  std::string_view client = {};           // the peer's IP address, for per-client limits
  std::string_view idempotency_key = {};  // the Idempotency-Key header, empty when absent

  // The caller of a customer-only or staff-only procedure.
  const shop::Customer& customer() const;
  const shop::StaffMember& staff() const;
};

using ProcedureHandler = std::function<structured::Value(const Call&)>;

// Whether a query's encoded answer may be reused: only for public queries
// whose answer depends on nothing but their input and the stored shop data
// (not the caller, not the clock).
enum class Reuse { Never, UntilDataChanges };

struct Procedure {
  ProcedureKind kind;
  access::Access access;
  ProcedureHandler handler;
  Reuse reuse = Reuse::Never;
};

class ProcedureRegistry {
 public:
  void query(std::string path, access::Access access, ProcedureHandler handler) {
    add(std::move(path), {ProcedureKind::Query, access, std::move(handler)});
  }
  // Marks registered public queries as Reuse::UntilDataChanges.
  void reuse_until_data_changes(std::initializer_list<std::string_view> paths);
  void mutation(std::string path, access::Access access, ProcedureHandler handler) {
    add(std::move(path), {ProcedureKind::Mutation, access, std::move(handler)});
  }
  void add(std::string path, Procedure procedure);
  const Procedure* find(std::string_view path) const;
  // Every registration, by path.
  const std::map<std::string, Procedure, std::less<>>& procedures() const { return procedures_; }

 private:
  std::map<std::string, Procedure, std::less<>> procedures_;
};

// Runs one call as the /rpc endpoint does: the gate first, then the handler.
// Every refusal and unreadable input comes out as the RpcError the caller
// reads; anything else is a fault and propagates.
structured::Value run_call(const Procedure& procedure, std::string_view path, const structured::Value& input,
                           const access::Gate& gate, std::string_view authorization = {},
                           std::string_view client = {}, std::string_view idempotency_key = {});

}  // namespace morvik::rpc
