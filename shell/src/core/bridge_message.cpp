/*
 * Turns the text a page posts into either a checked BridgeCall or a MalformedCall, and reads
 * string arguments for the operations. Checks run in a fixed order: size, nesting depth and JSON
 * shape, then id, then the invoke key, then cmd and args. The id is carried into a MalformedCall
 * only after the key has matched, so any failure before that point leaves the page unanswered.
 */
#include "core/bridge_message.hpp"

#include <algorithm>

namespace morvik {
namespace {

// 16 MiB; any longer text is refused before parsing starts.
constexpr std::size_t kMaxMessageBytes = 16u << 20;
// Payloads are re-serialised for delivery; bounded depth keeps that off the stack's edge.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxCommandLength = 128;

// Printable ASCII without spaces, 1 to 128 characters: "plugin:window|minimize" passes, while ""
// and "a b" do not.
bool is_command_name(std::string_view command) {
  return !command.empty() && command.size() <= kMaxCommandLength &&
         std::all_of(command.begin(), command.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

std::variant<BridgeCall, MalformedCall> parse_bridge_message(std::string_view text,
                                                             std::string_view invoke_key) {
  if (text.size() > kMaxMessageBytes) return MalformedCall{std::nullopt, "message too large"};

  bool too_deep = false;
  // The parser calls this for each event. Once any depth passes 64, the flag stays set and every
  // later value is discarded, so the whole message is refused.
  auto depth_guard = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxDepth) too_deep = true;
    return !too_deep;
  };
  // With exceptions off, a syntax error yields a discarded value, and that value fails the object
  // check below.
  nlohmann::json message = nlohmann::json::parse(text, depth_guard, /*allow_exceptions=*/false);
  if (too_deep) return MalformedCall{std::nullopt, "message nested too deeply"};
  if (!message.is_object()) return MalformedCall{std::nullopt, "message is not a JSON object"};

  auto id = message.find("id");
  // Only non-negative integers count: 7 passes, but -1 and 7.0 do not.
  if (id == message.end() || !id->is_number_unsigned())
    return MalformedCall{std::nullopt, "message has no numeric id"};
  std::uint64_t call_id = id->get<std::uint64_t>();

  auto key = message.find("key");
  if (key == message.end() || !key->is_string() || key->get_ref<const std::string&>() != invoke_key)
    return MalformedCall{std::nullopt, "message does not carry the bridge key"};

  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || !is_command_name(cmd->get_ref<const std::string&>()))
    return MalformedCall{call_id, "message has no valid cmd"};

  // A missing or null args becomes {}, so BridgeCall::args is always an object.
  nlohmann::json args = nlohmann::json::object();
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) {
    if (!a->is_object()) return MalformedCall{call_id, "args must be an object"};
    args = std::move(*a);
  }
  return BridgeCall{call_id, cmd->get<std::string>(), std::move(args)};
}

Result<std::string> string_arg(const nlohmann::json& args, std::string_view name, std::string_view command) {
  auto it = args.find(name);
  if (it == args.end())
    return Error{"invalid args `" + std::string(name) + "` for command `" + std::string(command) +
                 "`: missing required key " + std::string(name)};
  if (!it->is_string())
    return Error{"invalid args `" + std::string(name) + "` for command `" + std::string(command) +
                 "`: expected a string"};
  return it->get<std::string>();
}

}  // namespace morvik
