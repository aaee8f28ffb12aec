// One-line structured logs on standard error: "<time> <level> <event> k=v ...".
// Callers pass only what is safe to keep: never keys, tokens, passwords or
// sealed inputs.
#pragma once

#include <string>
#include <string_view>

namespace morvik::log {

void info(std::string_view event, std::string_view fields = {});
void warn(std::string_view event, std::string_view fields = {});
void error(std::string_view event, std::string_view fields = {});

// What stands for an order or recharge number in the log: 8 hex digits of
// an HMAC-SHA-256 of it. The number is the key to an order's credentials, and
// a plain hash of it could be reversed by trying numbers (a recharge number is
// mostly its time), so the key is random and lives only in this process: the
// lines of one order share a tag within a run, and nothing leads back.
std::string redact_order(std::string_view id);

// Silences everything (the fuzz target reads millions of bad inputs).
void set_enabled(bool enabled);

}  // namespace morvik::log
