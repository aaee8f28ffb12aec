#pragma once
// The page's event listeners, as the host keeps them. A listener is the id of
// a page-side callback registered for one event name.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace morvik {

struct Listener {
  std::uint64_t event_id;  // what `unlisten` names
  std::uint64_t handler;   // the page's callback id
};

struct EventMessage {
  std::string event;
  nlohmann::json payload;
};

// Letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

class EventRegistry {
 public:
  // args {event, handler[, target]} -> the new listener's event id.
  Result<std::uint64_t> listen(const nlohmann::json& args);
  // args {event, eventId}; unknown ids are ignored.
  Result<void> unlisten(const nlohmann::json& args);
  std::vector<Listener> listeners_of(std::string_view event) const;
  // A new document starts with no listeners.
  void clear() { listeners_.clear(); }

 private:
  std::uint64_t next_event_id_ = 1;
  std::multimap<std::string, Listener, std::less<>> listeners_;
};

// args {event[, payload]} of "emit".
Result<EventMessage> parse_emit(const nlohmann::json& args);
// args {target, event[, payload]} of "emit_to"; also tells whether `window_label` is addressed.
Result<EventMessage> parse_emit_to(const nlohmann::json& args, std::string_view window_label,
                                   bool& addressed);

}  // namespace morvik
