#pragma once

#include "rpc/procedure_registry.hpp"

namespace morvik::procedures {

// sandbox.echo (query) and sandbox.echoWrite (mutation) answer their input
// unchanged, every structured type included: the round trip that proves both
// ends of the sealed channel agree.
void add_sandbox_procedures(rpc::ProcedureRegistry& registry);

}  // namespace morvik::procedures
