#pragma once
// WebKitGTK 4.1 backend: a GtkWindow holding one WebKitWebView.
#include <webkit2/webkit2.h>

#include <string>

#include "engine/engine.hpp"

namespace morvik {

// The folder of the client's web data (its profile), named after the identifier.
std::string profile_data_dir(std::string_view identifier);

class GtkEngine final : public Engine {
 public:
  GtkEngine(const AppConfig& config, EngineOptions options);
  ~GtkEngine() override;

  std::optional<Monitor> window_monitor() override;
  void set_window_size(LogicalSize size) override;
  void center_window() override;
  void show_window() override;

 private:
  Result<void> open_window_impl() override;
  void navigate_impl(std::string_view url) override;
  void eval_impl(std::string_view script) override;
  void dispatch_impl(std::function<void()> task) override;
  int run_impl() override;
  void terminate_impl(int status) override;

  void apply_window_config();
  // Page-facing window and webview operations (window_operations.cpp).
  void bind_window_operations();
  void start_dragging();
  // {first: a, second: b} scaled to physical pixels.
  nlohmann::json physical_pair(int a, int b, const char* first, const char* second) const;

  static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_wants_view(WebKitAutomationSession*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  void trace_first_paint();

  struct Press {
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  };

  WebKitWebContext* context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string committed_url_;  // the document whose messages we are reading
  Press last_press_;           // where a title-bar drag starts from
  EngineOptions options_;
  int exit_status_ = 0;
  bool quit_requested_ = false;
  // MORVIK_STARTUP_TRACE=1: the first page request and first paint go to
  // stderr as Unix milliseconds (shell/bench/cold-start reads them).
  bool startup_trace_ = false;
  bool first_request_traced_ = false;
  bool first_paint_traced_ = false;
};

}  // namespace morvik
