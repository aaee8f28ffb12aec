// One-line structured logs on standard error: "<time> <level> <event> k=v ...".
// Callers pass only what is safe to keep: never keys, tokens, passwords or
// sealed inputs.
#pragma once

#include <string_view>

namespace morvik::log {

void info(std::string_view event, std::string_view fields = {});
void warn(std::string_view event, std::string_view fields = {});
void error(std::string_view event, std::string_view fields = {});

// Silences everything (the fuzz target reads millions of bad inputs).
void set_enabled(bool enabled);

}  // namespace morvik::log
