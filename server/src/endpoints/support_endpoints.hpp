#pragma once

#include <memory>

#include "http/router.hpp"
#include "support/support_desk.hpp"

namespace morvik::endpoints {

inline constexpr const char* kSupportUploadPath = "/api/support/upload";

// POST /api/support/reply (the assistant's answer as an event stream),
// POST /api/support/upload?sessionId=..., GET /api/support/images/<name>
void add_support_endpoints(http::Router& router, std::shared_ptr<support::SupportDesk> desk);

// POST /api/sandbox/support/agent {sessionId, content?, agentName?, status?}:
// an agent's message and status, until staff have a console of their own.
void add_support_sandbox_endpoints(http::Router& router, std::shared_ptr<support::SupportDesk> desk);

}  // namespace morvik::endpoints
