// The built-in window and webview operations GTK can carry out. Sizes and
// positions go to the page in physical pixels; operations without a GTK
// counterpart stay unbound and are answered as unavailable.
#include <stdexcept>

#include "engine/gtk/gtk_engine.hpp"

namespace morvik {
namespace {

// False until the window is realized, because the state flags live on its GdkWindow, which does
// not exist before then.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & state);
}

// Monitor object for the page, scaled by that monitor's own factor rather than the window's. A
// null monitor gives JSON null, and a missing model gives a null name.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  // Turns a logical GDK rectangle into physical pixels: a 1920x1080 geometry at scale 2 becomes
  // width 3840 and height 2160.
  auto rect = [scale](const GdkRectangle& r) {
    return nlohmann::json{{"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
                          {"size", {{"width", r.width * scale}, {"height", r.height * scale}}}};
  };
  const char* model = gdk_monitor_get_model(monitor);
  nlohmann::json result = rect(area);
  result["name"] = model ? nlohmann::json(model) : nlohmann::json(nullptr);
  result["scaleFactor"] = scale;
  result["workArea"] = rect(work);
  return result;
}

// The default seat's pointer on the window's display; both the drag check and cursor_position read
// it.
GdkDevice* pointer_of(GtkWindow* window) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window))));
}

}  // namespace

// Scales by the window's factor: 1280 by 1040 at scale 2 gives {"width": 2560, "height": 2080}.
nlohmann::json GtkEngine::physical_pair(int a, int b, const char* first, const char* second) const {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return {{first, a * scale}, {second, b * scale}};
}

// Starts a move drag from the root coordinates and time kept in last_press_, not from where the
// pointer is now.
void GtkEngine::start_dragging() {
  // The page asks after its mousedown; drag only while that press still holds.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkModifierType buttons{};
  if (!surface) return;
  gdk_window_get_device_position(surface, pointer_of(window_), nullptr, nullptr, &buttons);
  // If button 1 was released before the request arrived, starting a move drag would have no press
  // to follow, so nothing happens.
  if (!(buttons & GDK_BUTTON1_MASK)) return;
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, static_cast<int>(last_press_.x_root),
                             static_cast<int>(last_press_.y_root), last_press_.time);
}

void GtkEngine::bind_window_operations() {
  // `op` runs on the main thread while the window exists; its value answers the page.
  auto operation = [this](std::string name, std::function<nlohmann::json(const nlohmann::json&)> op) {
    bind(std::move(name), [this, op = std::move(op)](const nlohmann::json& args, Reply reply) {
      if (!window_) return reply.reject("window main is closed");
      reply.resolve(op(args));
    });
  };
  // Actions take no arguments and answer the page with JSON null once act returns.
  auto action = [&](const char* name, std::function<void()> act) {
    operation(std::string("plugin:window|") + name, [act](const nlohmann::json&) {
      act();
      return nlohmann::json();
    });
  };
  // Queries ignore the page's arguments and answer with whatever ask returns.
  auto query = [&](const char* name, std::function<nlohmann::json()> ask) {
    operation(std::string("plugin:window|") + name, [ask](const nlohmann::json&) { return ask(); });
  };
  // Shared by toggle_maximize and internal_toggle_maximize, so both names behave the same.
  auto toggle_maximize = [this] {
    gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
  };
  // The lambdas below capture this reference, so they read the configuration record at call time
  // rather than a copy.
  const WindowConfig& cfg = config().window;

  action("minimize", [this] { gtk_window_iconify(window_); });
  action("maximize", [this] { gtk_window_maximize(window_); });
  action("unmaximize", [this] { gtk_window_unmaximize(window_); });
  action("toggle_maximize", toggle_maximize);
  action("internal_toggle_maximize", toggle_maximize);
  action("close", [this] { gtk_window_close(window_); });
  action("start_dragging", [this] { start_dragging(); });

  // Comparing with FALSE turns the gboolean into a JSON boolean instead of a number.
  query("is_maximized", [this] { return gtk_window_is_maximized(window_) != FALSE; });
  query("is_minimized", [this] { return has_state(window_, GDK_WINDOW_STATE_ICONIFIED); });
  query("is_fullscreen", [this] { return has_state(window_, GDK_WINDOW_STATE_FULLSCREEN); });
  query("is_always_on_top", [this] { return has_state(window_, GDK_WINDOW_STATE_ABOVE); });
  query("is_focused", [this] { return gtk_window_is_active(window_) != FALSE; });
  query("is_visible", [this] { return gtk_widget_is_visible(GTK_WIDGET(window_)) != FALSE; });
  query("is_enabled", [this] { return gtk_widget_get_sensitive(GTK_WIDGET(window_)) != FALSE; });
  query("is_decorated", [this] { return gtk_window_get_decorated(window_) != FALSE; });
  query("is_resizable", [this] { return gtk_window_get_resizable(window_) != FALSE; });
  query("is_closable", [this] { return gtk_window_get_deletable(window_) != FALSE; });
  // Taken from the configuration record; GTK is not asked.
  query("is_maximizable", [&cfg] { return cfg.maximizable; });
  query("is_minimizable", [&cfg] { return cfg.minimizable; });
  query("title", [this] {
    const char* title = gtk_window_get_title(window_);
    return nlohmann::json(title ? title : "");
  });
  query("scale_factor", [this] { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); });
  // Reads the process-wide GTK setting, so the answer does not depend on this window.
  query("theme", [] {
    gboolean prefer_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    return prefer_dark ? "dark" : "light";
  });
  // Client-area size in logical pixels, converted to physical pixels by physical_pair.
  query("inner_size", [this] {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    return physical_pair(width, height, "width", "height");
  });
  // Frame extents include the window-manager frame; an unrealized window keeps the zeroed
  // rectangle and answers 0 by 0.
  query("outer_size", [this] {
    GdkRectangle frame{};
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_)))
      gdk_window_get_frame_extents(surface, &frame);
    return physical_pair(frame.width, frame.height, "width", "height");
  });
  // Origin of the client area in root coordinates; stays 0,0 while the window is unrealized.
  query("inner_position", [this] {
    int x = 0, y = 0;
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_)))
      gdk_window_get_origin(surface, &x, &y);
    return physical_pair(x, y, "x", "y");
  });
  query("outer_position", [this] {
    GdkRectangle frame{};
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_)))
      gdk_window_get_frame_extents(surface, &frame);
    return physical_pair(frame.x, frame.y, "x", "y");
  });
  query("cursor_position", [this] {
    int x = 0, y = 0;
    gdk_device_get_position(pointer_of(window_), nullptr, &x, &y);
    return physical_pair(x, y, "x", "y");
  });
  query("current_monitor", [this] {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    return monitor_json(surface ? gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface)
                                : nullptr);
  });
  query("primary_monitor", [this] {
    return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_))));
  });
  query("available_monitors", [this] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    nlohmann::json monitors = nlohmann::json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  });
  // The page sends physical pixels, so they are divided by the window's scale, the reverse of
  // physical_pair: x 2560 at scale 2 looks up 1280. Fractions are truncated, and a missing or
  // non-numeric x or y throws.
  operation("plugin:window|monitor_from_point", [this](const nlohmann::json& args) {
    auto x = args.find("x"), y = args.find("y");
    if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number())
      throw std::invalid_argument("invalid args `x`, `y`: expected numbers");
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return monitor_json(gdk_display_get_monitor_at_point(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                         static_cast<int>(x->get<double>() / scale),
                                                         static_cast<int>(y->get<double>() / scale)));
  });
  // Only one window exists, so the list holds just its label.
  query("get_all_windows", [&cfg] { return nlohmann::json::array({cfg.label}); });

  // The webview fills the window.
  operation("plugin:webview|get_all_webviews", [&cfg](const nlohmann::json&) {
    return nlohmann::json::array({{{"label", cfg.label}, {"windowLabel", cfg.label}}});
  });
  // Always the origin, whatever the window's size.
  operation("plugin:webview|webview_position", [](const nlohmann::json&) {
    return nlohmann::json{{"x", 0}, {"y", 0}};
  });
  // The view's allocated size, in physical pixels.
  operation("plugin:webview|webview_size", [this](const nlohmann::json&) {
    return physical_pair(gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
                         gtk_widget_get_allocated_height(GTK_WIDGET(view_)), "width", "height");
  });
}

}  // namespace morvik
