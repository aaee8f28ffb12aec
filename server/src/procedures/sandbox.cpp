/*
 * Registers public procedures sandbox.echo (query) and sandbox.echoWrite (mutation), both
 * answering the call's value unchanged.
 */
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;

void add_sandbox_procedures(rpc::ProcedureRegistry& registry) {
  auto echo = [](const rpc::Call& call) { return call.value; };
  registry.query("sandbox.echo", Access::Public, echo);
  registry.mutation("sandbox.echoWrite", Access::Public, echo);
}

}  // namespace morvik::procedures
