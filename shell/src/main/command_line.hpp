#pragma once
// What the client answers on the command line without opening its window.
#include <optional>

#include "core/config.hpp"

namespace morvik {

// --help and --version print their text and give the exit status; any other
// command line opens the window (nothing).
std::optional<int> answer_without_window(int argc, char** argv, const AppIdentity& identity);

}  // namespace morvik
