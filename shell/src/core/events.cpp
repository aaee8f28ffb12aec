/*
 * Validates the event arguments of bridge calls and keeps page listeners in a registry keyed by
 * event name. listen and unlisten check their arguments through shared helpers, then add or remove
 * one Listener, and listeners_of reads the registry back. parse_emit and parse_emit_to only
 * validate and package a message, leaving delivery to their callers.
 */
#include "core/events.hpp"

#include <algorithm>
#include <cctype>

namespace morvik {
namespace {

Result<std::string> event_name(const nlohmann::json& args) {
  auto it = args.find("event");
  if (it == args.end() || !it->is_string() || !is_valid_event_name(it->get_ref<const std::string&>()))
    return Error{"invalid args `event`: expected a name of letters, digits, '-', '/', ':' or '_'"};
  return it->get<std::string>();
}

Result<std::uint64_t> id_arg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  // Accepts 5 whether the JSON holds it as unsigned or signed; -1, 5.5 and strings all fail.
  bool non_negative = it != args.end() &&
                      (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0));
  if (!non_negative)
    return Error{std::string("invalid args `") + name + "`: expected a non-negative integer"};
  return it->get<std::uint64_t>();
}

nlohmann::json payload_of(const nlohmann::json& args) {
  auto it = args.find("payload");
  // A missing payload becomes JSON null.
  return it == args.end() ? nlohmann::json() : *it;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

Result<std::uint64_t> EventRegistry::listen(const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return event.error();
  auto handler = id_arg(args, "handler");
  if (!handler) return handler.error();
  // Ids start at 1 and only grow; clear() does not reset the counter, so a new document does not
  // get ids already handed out.
  std::uint64_t event_id = next_event_id_++;
  // The target argument is not read here. Listeners with equal names keep registration order, so
  // listeners_of returns them oldest first.
  listeners_.emplace(std::move(*event), Listener{event_id, *handler});
  return event_id;
}

Result<void> EventRegistry::unlisten(const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return event.error();
  auto event_id = id_arg(args, "eventId");
  if (!event_id) return event_id.error();
  auto [first, last] = listeners_.equal_range(*event);
  // Removes at most one listener; the break also keeps the loop from advancing the erased
  // iterator.
  for (auto it = first; it != last; ++it) {
    if (it->second.event_id == *event_id) {
      listeners_.erase(it);
      break;
    }
  }
  return {};
}

std::vector<Listener> EventRegistry::listeners_of(std::string_view event) const {
  std::vector<Listener> found;
  auto [first, last] = listeners_.equal_range(event);
  for (auto it = first; it != last; ++it) found.push_back(it->second);
  return found;
}

Result<EventMessage> parse_emit(const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return event.error();
  return EventMessage{std::move(*event), payload_of(args)};
}

Result<EventMessage> parse_emit_to(const nlohmann::json& args, std::string_view window_label,
                                   bool& addressed) {
  auto event = event_name(args);
  if (!event) return event.error();
  // A target is a label, or {kind, label} where kind "Any" reaches everyone.
  auto target = args.find("target");
  if (target == args.end()) return Error{"invalid args `target`: missing required key target"};
  if (target->is_string()) {
    addressed = target->get_ref<const std::string&>() == window_label;
  } else if (target->is_object() && target->contains("kind") && (*target)["kind"].is_string()) {
    const auto& kind = (*target)["kind"].get_ref<const std::string&>();
    auto label = target->find("label");
    // Example: {kind: "Any"} addresses every window, while {kind: "Window", label: "main"}
    // addresses only "main". On an error return, addressed keeps whatever value it had.
    addressed = kind == "Any" || (label != target->end() && label->is_string() && *label == window_label);
  } else {
    return Error{"invalid args `target`: expected a label or {kind, label}"};
  }
  return EventMessage{std::move(*event), payload_of(args)};
}

}  // namespace morvik
