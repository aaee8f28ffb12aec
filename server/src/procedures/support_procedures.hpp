#pragma once

#include <memory>

#include "rpc/procedure_registry.hpp"
#include "support/support_desk.hpp"

namespace morvik::procedures {

// customerService.ensureSession, poll, sendMessage, handoff,
// requestEmailCode, verifyEmail, listFaqs
void add_support_procedures(rpc::ProcedureRegistry& registry, std::shared_ptr<support::SupportDesk> desk);

}  // namespace morvik::procedures
