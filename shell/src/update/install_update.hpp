#pragma once
// The host's own command: download a newer installer, run it silently, restart.
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace morvik {

// args {url}; runs on the main thread and answers through `reply`.
void install_update(const nlohmann::json& args, Reply reply);

}  // namespace morvik
