/*
 * Decides whether a bridge call may run. authorize checks the window label, then the page's
 * current URL, then the command against a fixed grant table, and reports the first failing check
 * as a Verdict with a reason. The table pairs set names with operation lists; is_granted parses
 * "plugin:set|operation" names against it, while our own commands are matched whole.
 * granted_operations expands the same table into bridge names, so the names it lists are exactly
 * the built-in operations authorize accepts.
 */
#include "core/capability.hpp"

#include <algorithm>
#include <span>

#include "core/app_origin.hpp"

namespace morvik {
namespace {

// The shell's default set plus the six window actions the title bar needs.
// Showing, hiding, moving and sizing the window are deliberately absent: only
// the host's set-up step does those.
constexpr std::string_view kApp[] = {"bundle_type",
                                     "identifier",
                                     "name",
                                     "register_listener",
                                     "remove_listener",
                                     "shell_version",
                                     "supports_multiple_windows",
                                     "version"};
// Each list is searched linearly and matched exactly, so order does not matter and names are
// case-sensitive.
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
constexpr std::string_view kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kTray[] = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};
// Grants only reading the webview list, position and size, plus the devtools toggle.
constexpr std::string_view kWebview[] = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                         "webview_size"};
constexpr std::string_view kWindow[] = {"activity_name",
                                        "available_monitors",
                                        "close",
                                        "current_monitor",
                                        "cursor_position",
                                        "get_all_windows",
                                        "inner_position",
                                        "inner_size",
                                        "internal_toggle_maximize",
                                        "is_always_on_top",
                                        "is_closable",
                                        "is_decorated",
                                        "is_enabled",
                                        "is_focused",
                                        "is_fullscreen",
                                        "is_maximizable",
                                        "is_maximized",
                                        "is_minimizable",
                                        "is_minimized",
                                        "is_resizable",
                                        "is_visible",
                                        "maximize",
                                        "minimize",
                                        "monitor_from_point",
                                        "outer_position",
                                        "outer_size",
                                        "primary_monitor",
                                        "scale_factor",
                                        "scene_identifier",
                                        "start_dragging",
                                        "theme",
                                        "title",
                                        "toggle_maximize",
                                        "unmaximize"};

// One granted set: its name as written between "plugin:" and "|", and the operations allowed
// within it.
struct GrantedSet {
  std::string_view name;
  std::span<const std::string_view> operations;
};

// A command naming any set not listed here is refused outright.
constexpr GrantedSet kGranted[] = {
    {"app", kApp},   {"event", kEvent},     {"image", kImage},
    {"menu", kMenu}, {"path", kPath},       {"resources", kResources},
    {"tray", kTray}, {"webview", kWebview}, {"window", kWindow},
};

// Matched against the whole command before any prefix parsing, so install_update needs no
// "plugin:" form; granted_operations does not list it.
constexpr std::string_view kOwnCommands[] = {kInstallUpdate};

bool is_granted(std::string_view command) {
  if (std::find(std::begin(kOwnCommands), std::end(kOwnCommands), command) != std::end(kOwnCommands))
    return true;
  // Example: "plugin:window|minimize" loses its prefix to become "window|minimize", splits at the
  // first "|" into set "window" and operation "minimize", and is granted.
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return false;
  command.remove_prefix(prefix.size());
  std::size_t bar = command.find('|');
  // A name without "|", such as "plugin:window", names no operation and is refused.
  if (bar == std::string_view::npos) return false;
  // Splitting at the first bar means "plugin:window|a|b" asks for operation "a|b", which no list
  // holds.
  std::string_view set = command.substr(0, bar), operation = command.substr(bar + 1);
  // Set names are unique, so the first name match settles the answer.
  for (const GrantedSet& granted : kGranted) {
    if (granted.name == set)
      return std::find(granted.operations.begin(), granted.operations.end(), operation) !=
             granted.operations.end();
  }
  return false;
}

}  // namespace

// Reports only the first failing check: a call from another window is wrong_window even when its
// command is granted.
AccessDecision authorize(std::string_view window_label, std::string_view page_url, std::string_view command) {
  // The label is compared exactly, so "Main" is not the main window.
  if (window_label != kMainWindow)
    return {Verdict::wrong_window, "window " + std::string(window_label) + " has no capability"};
  // Checked on every call: the window may have navigated away since the bridge was injected.
  if (!is_app_origin(page_url))
    return {Verdict::foreign_origin, "bridge calls are accepted only from " + std::string(kAppOrigin)};
  // The reason repeats the command as sent, e.g. "plugin:window|set_size is not allowed".
  if (!is_granted(command)) return {Verdict::refused, std::string(command) + " is not allowed"};
  return {Verdict::allowed, {}};
}

// Produces names in table order, from "plugin:app|bundle_type" first to "plugin:window|unmaximize"
// last.
std::vector<std::string> granted_operations() {
  std::vector<std::string> names;
  for (const GrantedSet& granted : kGranted)
    for (std::string_view operation : granted.operations)
      names.push_back("plugin:" + std::string(granted.name) + "|" + std::string(operation));
  return names;
}

}  // namespace morvik
