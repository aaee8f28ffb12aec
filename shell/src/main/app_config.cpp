#include "main/app_config.hpp"

#include <stdexcept>

namespace morvik {

// "MorvikApp" is how the front end knows it runs in this client: keep it byte
// for byte. The system named in front is how it picks this system's installer.
#ifdef _WIN32
constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36 MorvikApp/1.0 (desktop)";
#else
constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36 MorvikApp/1.0 (desktop)";
#endif

namespace generated {
extern const AssetBundle app_bundle;   // app/dist, embedded by morvik-bundle
extern const AssetBundle icon_bundle;  // shell/icons
}  // namespace generated

AppConfig build_app_config() {
  AppConfig config{
      .identity =
          {
              .product_name = "云栈铺",
              .version = MORVIK_VERSION,  // the VERSION file
              .identifier = "org.morvik.desktop",
              .package_name = "morvik-desktop",
              .description = "云栈铺桌面客户端",
              .authors = "morvik",
          },
      .window =
          {
              .label = "main",
              .url = "index.html",
              .user_agent = kUserAgent,
              .title = "云栈铺 · 账号交易平台",
              .width = 1280,
              .height = 1040,
              .min_width = 1024,
              .min_height = 640,
              .center = true,
              .decorations = false,  // the front end draws its own title bar
              .visible = false,      // shown by the set-up step once sized
              .resizable = true,
              .maximizable = true,
              .minimizable = true,
              .closable = true,
              .focus = true,
              .focusable = true,
              .shadow = true,
              .drag_drop_enabled = true,
              .fullscreen = false,
              .maximized = false,
              .transparent = false,
              .always_on_top = false,
              .always_on_bottom = false,
              .skip_taskbar = false,
              .content_protected = false,
              .visible_on_all_workspaces = false,
              .incognito = false,
              .zoom_hotkeys_enabled = false,
          },
      .assets = &generated::app_bundle,
      .icon_png = {},
  };
  if (!config.assets->contains("/index.html"))
    throw std::runtime_error("the asset bundle has no /index.html");
  auto icon = generated::icon_bundle.read("/32x32.png");
  if (!icon) throw std::runtime_error("the window icon is missing from the build");
  config.icon_png = *icon;
  return config;
}

}  // namespace morvik
