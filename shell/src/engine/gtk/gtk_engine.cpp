/*
 * GTK 3 and WebKitGTK backend for Engine. create_engine initialises GTK and builds a GtkEngine;
 * open_window_impl then sets up a web context with its own data folders, the app scheme answered
 * from the asset bundle, a script message channel feeding on_message, and a webview inside one
 * toplevel window. The static callbacks receive the engine as user data and run their bodies
 * inside guarded, so no exception crosses GLib frames. Navigations, responses and new-window
 * requests are sorted by verdict functions into loading, ignoring, or opening in the default
 * application. Destroying the window clears window_ and view_ and quits the main loop.
 */
#include "engine/gtk/gtk_engine.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/app_origin.hpp"
#include "core/navigation.hpp"

namespace morvik {
namespace {

// Nothing may unwind into GLib's C frames.
template <class F>
void guarded(F&& f) noexcept {
  // Errors are only printed; the callback then carries on with whatever values it had already set,
  // such as a FALSE handled flag.
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvik: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "morvik: unknown failure in a callback\n");
  }
}

long long unix_ms() {
  using namespace std::chrono;
  // Wall-clock time, so the first-request trace can be compared with the first-paint value, which
  // the page computes from performance.timeOrigin.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Resolves with the page's first contentful paint as Unix milliseconds.
constexpr std::string_view kFirstPaintScript = R"(
  const paint = () => performance.getEntriesByName("first-contentful-paint")[0];
  if (!paint()) await new Promise((resolve) => {
    const observer = new PerformanceObserver(() => { if (paint()) { observer.disconnect(); resolve(); } });
    observer.observe({ type: "paint", buffered: true });
  });
  return performance.timeOrigin + paint().startTime;
)";

// Returns a new reference that the caller must unref, or nullptr when the bytes do not decode as
// PNG.
GdkPixbuf* pixbuf_from_png(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader, so it takes its own reference before the loader is
    // unreferenced below.
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

std::string profile_data_dir(std::string_view identifier) {
  std::unique_ptr<char, decltype(&g_free)> dir(
      g_build_filename(g_get_user_data_dir(), std::string(identifier).c_str(), nullptr), &g_free);
  // The path is copied into the returned string before the unique_ptr frees the GLib buffer.
  return dir.get();
}

Result<std::unique_ptr<Engine>> create_engine(const AppConfig& config, EngineOptions options) {
  // The window's WM_CLASS (X11) and app id (Wayland) name the desktop entry,
  // org.morvik.desktop.desktop, so that docks show its icon and name.
  std::string identifier(config.identity.identifier);
  // The program name has to be set before gtk_init_check so that it can derive the window class
  // from it.
  g_set_prgname(identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return Error{"cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)"};
  // After gtk_init, which sets the class to the name capitalised.
  gdk_set_program_class(identifier.c_str());
  // The GtkEngine pointer is converted to the Engine base that the Result holds.
  return std::unique_ptr<Engine>(std::make_unique<GtkEngine>(config, options));
}

GtkEngine::GtkEngine(const AppConfig& config, EngineOptions options) : Engine(config), options_(options) {
  const char* trace = std::getenv("MORVIK_STARTUP_TRACE");
  // Startup tracing is on only when the variable is exactly "1".
  startup_trace_ = trace && std::string_view(trace) == "1";
  bind_window_operations();
}

GtkEngine::~GtkEngine() {
  // Handles are detached first so that tasks queued by other threads find no engine; destroying
  // the window then runs on_destroy, which clears window_ and view_.
  detach_handles();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  if (context_) g_object_unref(context_);
}

Result<void> GtkEngine::open_window_impl() {
  const WindowConfig& cfg = config().window;

  // Web data lives in folders named after the identifier, not in the folders
  // every WebKitGTK program shares.
  std::string identifier(config().identity.identifier);
  const std::string data_dir = profile_data_dir(identifier);
  std::unique_ptr<char, decltype(&g_free)> cache_dir(
      g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr), &g_free);
  // An incognito window gets an ephemeral manager that keeps its data in memory only.
  WebKitWebsiteDataManager* data =
      cfg.incognito ? webkit_website_data_manager_new_ephemeral()
                    : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                      "base-cache-directory", cache_dir.get(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager, so this one is dropped.
  g_object_unref(data);
  // An early failure leaves the other members null, and the destructor checks each one before
  // releasing it.
  if (!context_) return Error{"cannot create the web context"};

  // The application origin: answered from the bundle, a secure context whose
  // pages may fetch the service with CORS.
  std::string scheme(kAppScheme);
  // Every request for the app scheme reaches on_app_request, with this engine as user data and no
  // destroy function.
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkEngine::on_app_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkEngine::on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler is registered under "morvik", so page messages posted on that channel arrive at
  // on_script_message.
  g_signal_connect(content, "script-message-received::morvik", G_CALLBACK(&GtkEngine::on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler(content, "morvik");
  // The outer function runs at injection time and captures the channel object, so a page that
  // later replaces window.webkit.messageHandlers cannot redirect the bridge.
  std::string script = bridge_script(
      "((channel) => (message) => channel.postMessage(message))(window.webkit.messageHandlers.morvik)",
      invoke_key());
  std::string allowed = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  // The script is injected into the top frame only, before any page script runs, and only for URLs
  // under the app origin.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, std::string(cfg.user_agent).c_str());

  // Under automation the one webview is the session's browsing context.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  // The view keeps its own references to the content manager and the settings.
  g_object_unref(content);
  g_object_unref(settings);
  if (!view_) return Error{"cannot create the webview"};
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkEngine::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkEngine::on_load_failed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkEngine::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkEngine::on_create), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkEngine::on_button_press), this);
  // An automation session that ends closes its browsing context: the window.
  if (options_.automation) g_signal_connect(view_, "close", G_CALLBACK(&GtkEngine::on_view_close), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window_) return Error{"cannot create window " + std::string(cfg.label)};
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkEngine::on_destroy), this);
  // Window properties are set before the view is added and before the window is realised.
  apply_window_config();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // Realised but unmapped: the set-up step can ask for its monitor before showing it.
  gtk_widget_realize(GTK_WIDGET(window_));

  // With cfg.url "index.html", this loads kAppOrigin + "/index.html".
  navigate(std::string(kAppOrigin) + "/" + std::string(cfg.url));
  if (cfg.visible) show_window();
  return {};
}

void GtkEngine::apply_window_config() {
  const WindowConfig& cfg = config().window;
  gtk_window_set_title(window_, std::string(cfg.title).c_str());
  gtk_window_set_default_size(window_, cfg.width, cfg.height);
  // Zero-initialised hints, of which only the minimum size is applied through GDK_HINT_MIN_SIZE.
  GdkGeometry hints{};
  hints.min_width = cfg.min_width;
  hints.min_height = cfg.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, cfg.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_decorated(window_, cfg.decorations);
  gtk_window_set_resizable(window_, cfg.resizable);
  gtk_window_set_deletable(window_, cfg.closable);
  gtk_window_set_focus_on_map(window_, cfg.focus);
  gtk_window_set_accept_focus(window_, cfg.focusable);
  gtk_window_set_skip_taskbar_hint(window_, cfg.skip_taskbar);
  gtk_window_set_keep_above(window_, cfg.always_on_top);
  gtk_window_set_keep_below(window_, cfg.always_on_bottom);
  if (cfg.maximized) gtk_window_maximize(window_);
  if (cfg.fullscreen) gtk_window_fullscreen(window_);
  if (cfg.visible_on_all_workspaces) gtk_window_stick(window_);
  // maximizable, minimizable, shadow, transparent and content protection have
  // no GTK 3 switch for an opaque, undecorated window; their defaults hold.
  if (GdkPixbuf* icon = pixbuf_from_png(config().icon_png)) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
}

// Returns nothing before the window is realised or after it is destroyed; GDK's geometry is
// logical, so a 1920×1080 area at scale 2 gives 3840×2160 pixels.
std::optional<Monitor> GtkEngine::window_monitor() {
  if (!window_) return std::nullopt;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor =
      surface ? gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface) : nullptr;
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  double scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{area.width * scale, area.height * scale, scale};
}

void GtkEngine::set_window_size(LogicalSize size) {
  if (!window_) return;
  // The logical size is rounded to whole pixels by round_to_pixels before it reaches GTK.
  PixelSize pixels = round_to_pixels(size);
  gtk_window_resize(window_, pixels.width, pixels.height);
}

void GtkEngine::center_window() {
  if (!window_) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor =
      surface ? gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface) : nullptr;
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // On a monitor at x 0 that is 1920 wide, an 800-wide window is moved to x 560; the same centring
  // is applied vertically.
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void GtkEngine::show_window() {
  if (window_) gtk_window_present(window_);
}

void GtkEngine::navigate_impl(std::string_view url) {
  if (view_) webkit_web_view_load_uri(view_, std::string(url).c_str());
}

void GtkEngine::eval_impl(std::string_view script) {
  // Fire and forget: no callback is passed, so results and script errors are discarded; the
  // explicit length means the script needs no terminating null.
  if (view_)
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void GtkEngine::dispatch_impl(std::function<void()> task) {
  using Task = std::function<void()>;
  // The task is boxed on the heap; the idle source runs it once at high idle priority, and the
  // destroy notify deletes the box whether or not it ran.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer boxed) -> gboolean {
        guarded([&] { (*static_cast<Task*>(boxed))(); });
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer boxed) { delete static_cast<Task*>(boxed); });
}

int GtkEngine::run_impl() {
  // If terminate came before run, or there is no window, this returns the recorded status without
  // entering the loop.
  if (window_ && !quit_requested_) gtk_main();
  return exit_status_;
}

void GtkEngine::terminate_impl(int status) {
  exit_status_ = status;
  quit_requested_ = true;
  // Outside a running loop, terminate only records the status and the quit flag, and run_impl then
  // skips gtk_main.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkEngine::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  guarded([&] {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto parts = split_url(uri ? uri : "");
    std::optional<ResolvedAsset> asset;
    // The first request is traced only once per engine.
    if (engine->startup_trace_ && !engine->first_request_traced_) {
      engine->first_request_traced_ = true;
      std::fprintf(stderr, "morvik startup: first-request %lld\n", unix_ms());
    }
    // Only paths on the app origin are looked up in the bundle; any other URI falls through to the
    // not-found error.
    if (parts && parts->origin == kAppOrigin) asset = resolve_request(*engine->config().assets, parts->path);
    if (!asset) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset answers %s", uri ? uri : "");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The response shares the bundle's decompressed bytes instead of copying them.
    auto* body = new AssetBytes(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func((*body)->data(), (*body)->size(),
                                               [](gpointer b) { delete static_cast<AssetBytes*>(b); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    std::string content_type(asset->content_type);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // Also as a header, or fetch() of our own files would see none.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's references are dropped; the stream keeps its own reference to the
    // bytes.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  });
}

void GtkEngine::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  guarded([&] {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // A non-string message is still passed on, as empty text, so that on_message handles it as
    // malformed.
    if (!jsc_value_is_string(value)) return engine->on_message(engine->committed_url_, "");
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), &g_free);
    engine->on_message(engine->committed_url_, text ? text.get() : "");
  });
}

void GtkEngine::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  // First paint is traced once, at the first finished load after startup tracing is enabled.
  if (event == WEBKIT_LOAD_FINISHED && engine->startup_trace_ && !engine->first_paint_traced_)
    return guarded([&] { engine->trace_first_paint(); });
  if (event != WEBKIT_LOAD_COMMITTED) return;
  guarded([&] {
    const char* uri = webkit_web_view_get_uri(view);
    // The URL recorded at commit is the one that on_script_message attaches to each message.
    engine->committed_url_ = uri ? uri : "";
    engine->on_document_committed();
  });
}

void GtkEngine::trace_first_paint() {
  first_paint_traced_ = true;
  // The script runs as the body of an async function, and its result is printed as whole Unix
  // milliseconds.
  webkit_web_view_call_async_javascript_function(
      view_, kFirstPaintScript.data(), static_cast<gssize>(kFirstPaintScript.size()), nullptr, nullptr,
      nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          std::fprintf(stderr, "morvik startup: first-paint unknown (%s)\n", error ? error->message : "");
          if (error) g_error_free(error);
          return;
        }
        std::fprintf(stderr, "morvik startup: first-paint %lld\n",
                     static_cast<long long>(jsc_value_to_double(value)));
        g_object_unref(value);
      },
      nullptr);
}

gboolean GtkEngine::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  // Only single primary presses are recorded; double and triple clicks arrive as other event types
  // and leave last_press_ unchanged.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
    static_cast<GtkEngine*>(self)->last_press_ = {event->x_root, event->y_root, event->time};
  return FALSE;  // the page still gets the press
}

namespace {

void open_outside(const char* uri) {
  // The launch is asynchronous, and a failure is only reported on stderr.
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          // Not the address: it may carry a payment's token.
          std::fprintf(stderr, "morvik: no application opened a link: %s\n", error ? error->message : "");
          if (error) g_error_free(error);
        }
      },
      nullptr);
}

// Carries out a verdict on a navigation; true when the webview must not load it.
bool apply(NavigationVerdict verdict, WebKitPolicyDecision* decision, const char* uri) {
  if (verdict == NavigationVerdict::load) return false;
  if (verdict == NavigationVerdict::open_outside) open_outside(uri);
  // Both the ignore and open_outside verdicts stop the webview's own load.
  webkit_policy_decision_ignore(decision);
  return true;
}

}  // namespace

gboolean GtkEngine::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  // Left FALSE when an exception is caught or a subresource is skipped, so WebKit applies its
  // default decision.
  gboolean handled = FALSE;
  guarded([&] {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Only the main document's own response is judged here; subresources pass through
      // unexamined.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return;
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      handled = apply(main_document_verdict(uri ? uri : ""), decision, uri);
      return;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // A link with a target: the new window is never created.
      if (uri && new_window_verdict(uri) == NavigationVerdict::open_outside) open_outside(uri);
      webkit_policy_decision_ignore(decision);
      handled = TRUE;
    } else {
      // Ordinary navigations in the main view are judged by navigation_verdict.
      handled = apply(navigation_verdict(uri ? uri : ""), decision, uri);
    }
  });
  return handled;
}

GtkWidget* GtkEngine::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  // window.open(): this client has one window, so the new one is never created.
  guarded([&] {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && new_window_verdict(uri) == NavigationVerdict::open_outside) open_outside(uri);
  });
  // Returning nullptr refuses the new webview.
  return nullptr;
}

gboolean GtkEngine::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) {
  // A web address that failed to load leaves the application in place
  // instead of an error page; failures of our own pages show as usual.
  return uri && !is_app_origin(uri);
}

void GtkEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  guarded([&] {
    const AppIdentity& identity = engine->config().identity;
    unsigned major = 0, minor = 0, micro = 0;
    // Missing parts stay zero, so "1.4" yields 1.4.0.
    std::sscanf(std::string(identity.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(identity.package_name).c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Every view the session asks for is answered with the one existing webview.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkEngine::on_automation_wants_view), self);
  });
}

WebKitWebView* GtkEngine::on_automation_wants_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkEngine*>(self)->view_;
}

void GtkEngine::on_view_close(WebKitWebView*, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  // Closing the window leads to destroy and then on_destroy, which quits the loop.
  if (engine->window_) gtk_window_close(engine->window_);
}

void GtkEngine::on_destroy(GtkWidget*, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  // Pointers are cleared so that later calls become no-ops and the destructor does not destroy the
  // window a second time.
  engine->window_ = nullptr;
  engine->view_ = nullptr;
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace morvik
