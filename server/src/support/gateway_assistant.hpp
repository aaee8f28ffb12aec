// The support assistant backed by an AI model through the gateway. The model
// answers general questions from the frequently asked questions related to
// the buyer's; the local rules keep what must be exact or must not leave the
// service: hand-overs asked for, the buyer's orders and credentials,
// greetings. When no provider answers, the local assistant does.
#pragma once

#include <memory>
#include <string_view>

#include "ai/ai_gateway.hpp"
#include "support/assistant.hpp"

namespace morvik::support {

// The usage source and assignment key of the support chat's model calls.
inline constexpr std::string_view kSupportFeature = "support";

std::shared_ptr<Assistant> make_gateway_assistant(ai::AiGateway& gateway, std::shared_ptr<Assistant> local);

}  // namespace morvik::support
