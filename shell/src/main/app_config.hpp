#pragma once
#include "core/config.hpp"

namespace morvik {

// The configuration record: identity, window `main`, asset table and icon.
// Throws when the embedded data is unusable (a broken build).
AppConfig build_app_config();

}  // namespace morvik
