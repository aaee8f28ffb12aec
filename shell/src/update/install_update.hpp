#pragma once
// The host's own command: download a newer installer, check its signature,
// run it silently, restart.
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace morvik {

// args {url}. Called on the main thread; the work runs on a thread of its own
// and answers through `reply`. On success the client is asked to exit.
void install_update(const nlohmann::json& args, Reply reply);

}  // namespace morvik
