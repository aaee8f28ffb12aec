#pragma once
// The configuration record the host is built from, fixed at build time.
#include <string>
#include <string_view>

#include "core/bundle.hpp"

namespace morvik {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // also names the folders of the webview's data
  std::string_view package_name;
  std::string_view description;
  std::string_view authors;
};

// Window keys; a backend applies every one its toolkit can honour.
struct WindowConfig {
  std::string_view label;
  std::string_view url;  // relative to the application origin
  std::string_view user_agent;
  std::string_view title;
  int width, height;          // logical pixels
  int min_width, min_height;  // logical pixels
  bool center;
  bool decorations;
  bool visible;
  bool resizable, maximizable, minimizable, closable;
  bool focus, focusable, shadow, drag_drop_enabled;
  bool fullscreen, maximized, transparent, always_on_top, always_on_bottom, skip_taskbar;
  bool content_protected, visible_on_all_workspaces, incognito, zoom_hotkeys_enabled;
};

struct AppConfig {
  AppIdentity identity;
  WindowConfig window;
  const AssetBundle* assets;
  std::string icon_png;  // default window icon, 32 x 32 RGBA
};

}  // namespace morvik
