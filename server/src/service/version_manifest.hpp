// The version manifest of "/api/app/version": what the operator publishes
// about the newest client builds.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::service {

// Keeps the members clients read (version, versions, downloads, notes) and
// checks their types; throws std::invalid_argument naming the bad member.
nlohmann::json normalize_version_manifest(const nlohmann::json& manifest);

// Download addresses that the desktop client would refuse to install from
// (absolute, but not https), for a warning at start-up.
std::vector<std::string> insecure_downloads(const nlohmann::json& manifest);

}  // namespace morvik::service
