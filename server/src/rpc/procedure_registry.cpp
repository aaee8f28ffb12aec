/*
 * Implements the registry's bookkeeping and the path that runs one call. Registration mistakes,
 * such as a duplicate path or reuse of a non-public query, throw logic_error at setup. run_call
 * admits the caller through the gate before the handler runs and turns refusals and input errors
 * into RpcErrors.
 */
#include "rpc/procedure_registry.hpp"

#include <stdexcept>

#include "transport/refusals.hpp"

namespace morvik::rpc {

std::string_view kind_name(ProcedureKind kind) {
  return kind == ProcedureKind::Query ? "query" : "mutation";
}

// Throws logic_error when the call carries no customer; the message names the path as not
// registered customer-only.
const shop::Customer& Call::customer() const {
  if (!caller.customer) throw std::logic_error(std::string(path) + " is not registered customer-only");
  return *caller.customer;
}

const shop::StaffMember& Call::staff() const {
  if (!caller.staff) throw std::logic_error(std::string(path) + " is not registered staff-only");
  return *caller.staff;
}

void ProcedureRegistry::add(std::string path, Procedure procedure) {
  if (!procedures_.emplace(path, std::move(procedure)).second)
    throw std::logic_error("procedure registered twice: " + path);
}

// Must run after the listed paths are registered; an unknown path, a mutation or a non-public
// query throws.
void ProcedureRegistry::reuse_until_data_changes(std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) {
    auto it = procedures_.find(path);
    if (it == procedures_.end() || it->second.kind != ProcedureKind::Query ||
        it->second.access != access::Access::Public)
      throw std::logic_error("only registered public queries are reused: " + std::string(path));
    it->second.reuse = Reuse::UntilDataChanges;
  }
}

const Procedure* ProcedureRegistry::find(std::string_view path) const {
  auto it = procedures_.find(path);
  return it == procedures_.end() ? nullptr : &it->second;
}

structured::Value run_call(const Procedure& procedure, std::string_view path, const structured::Value& input,
                           const access::Gate& gate, std::string_view authorization, std::string_view client,
                           std::string_view idempotency_key) {
  // The input is converted to JSON once, and the same reader serves both the gate and the handler.
  const nlohmann::json json = input.to_json();
  const input::Input reader(json);
  try {
    access::Caller caller = gate.admit(procedure.access, reader, authorization);
    return procedure.handler(Call{path, input, reader, caller, authorization, client, idempotency_key});
  } catch (const shop::Refusal& refusal) {
    throw transport::rpc_error(refusal);
  } catch (const input::InputError& error) {
    throw transport::rpc_error(error, reader);
  }
}

}  // namespace morvik::rpc
