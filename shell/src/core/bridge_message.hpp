#pragma once
// Messages the page posts through the script bridge, and argument checks for
// the operations that receive them.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.hpp"

namespace morvik {

// {"id": 7, "cmd": "plugin:window|minimize", "args": {...}, "key": "..."}
struct BridgeCall {
  std::uint64_t id;
  std::string command;
  nlohmann::json args;  // always an object
};

struct MalformedCall {
  std::optional<std::uint64_t> id;  // present when the page can be answered
  std::string reason;
};

// `invoke_key` is the per-process secret that the bridge script carries; a
// message without it did not come from our script (a frame of another origin,
// say) and gets no answer at all, so it cannot settle the page's promises.
std::variant<BridgeCall, MalformedCall> parse_bridge_message(std::string_view text,
                                                             std::string_view invoke_key);

// The named member of `args` as a string, or the bridge's argument error.
Result<std::string> string_arg(const nlohmann::json& args, std::string_view name, std::string_view command);

}  // namespace morvik
