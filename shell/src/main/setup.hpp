#pragma once
#include "core/result.hpp"
#include "engine/engine.hpp"

namespace morvik {

// Sizes window `main` to its monitor, centres it and shows it. Window
// operations that fail are ignored; the window is shown regardless.
Result<void> run_setup(Engine& engine);

}  // namespace morvik
