/*
 * Registers sandbox.echo as a query and sandbox.echoWrite as a mutation, each answering the call's
 * input unchanged.
 */
#include "procedures/sandbox_procedures.hpp"

namespace morvik::procedures {

void add_sandbox_procedures(rpc::ProcedureRegistry& registry) {
  auto echo = [](const rpc::Call& call) { return call.input; };
  registry.query("sandbox.echo", echo);
  registry.mutation("sandbox.echoWrite", echo);
}

}  // namespace morvik::procedures
