#pragma once
// One window with its webview, behind a short API: navigate, bind, eval,
// dispatch, emit, run. Backends (engine/gtk, later engine/windows) implement
// the *_impl hooks and feed page messages to on_message(); the bridge logic,
// access control and the platform-free built-in operations live here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/events.hpp"
#include "core/result.hpp"
#include "core/window_sizing.hpp"

namespace morvik {

class Engine;

// Reaches the engine from any thread; does nothing once the engine is gone.
class AppHandle {
 public:
  // Runs `task` on the main thread.
  void dispatch(std::function<void(Engine&)> task) const;
  // Delivers an event to the page's listeners (e.g. "update-progress").
  void emit(std::string event, nlohmann::json payload) const;
  // Ends the event loop; run() returns `status`.
  void exit(int status) const;

 private:
  friend class Engine;
  struct Link {
    std::mutex mutex;
    Engine* engine = nullptr;
  };
  std::shared_ptr<Link> link_;
};

// Settles one call of the page. Usable from any thread; the first answer wins.
class Reply {
 public:
  void resolve(nlohmann::json value = nullptr) { settle(true, std::move(value)); }
  void reject(std::string message) { settle(false, std::move(message)); }
  const AppHandle& app() const { return app_; }

 private:
  friend class Engine;
  void settle(bool ok, nlohmann::json value);

  AppHandle app_;
  std::uint64_t document_ = 0;
  std::uint64_t id_ = 0;
  std::string command_;
  std::shared_ptr<std::atomic<bool>> settled_ = std::make_shared<std::atomic<bool>>(false);
};

using CommandHandler = std::function<void(const nlohmann::json& args, Reply reply)>;

class Engine {
 public:
  explicit Engine(const AppConfig& config);
  virtual ~Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Creates window `main` (hidden) with its webview at the entry page.
  Result<void> open_window() { return open_window_impl(); }
  void navigate(std::string_view url) { navigate_impl(url); }
  void eval(std::string_view script) { eval_impl(script); }
  // Makes `command` callable from the page (access control still applies).
  void bind(std::string command, CommandHandler handler);
  // Runs `task` on the main thread; callable from any thread.
  void dispatch(std::function<void()> task) { dispatch_impl(std::move(task)); }
  // Main thread only; other threads go through handle().emit().
  void emit(std::string_view event, const nlohmann::json& payload);
  // Runs the event loop until the window closes or terminate(); the exit status.
  int run() { return run_impl(); }
  void terminate(int status) { terminate_impl(status); }
  AppHandle handle() const { return handle_; }

  // Host-side window control for the set-up step; the page cannot reach it.
  virtual std::optional<Monitor> window_monitor() = 0;
  virtual void set_window_size(LogicalSize size) = 0;
  virtual void center_window() = 0;
  virtual void show_window() = 0;

 protected:
  // A message posted by the page's bridge script, with the URL of the
  // document that was committed when it arrived. Main thread.
  void on_message(std::string_view page_url, std::string_view text);
  // A new document replaces the old one: its listeners and pending calls go.
  void on_document_committed();
  // Backends call this first in their destructor so worker threads stop reaching in.
  void detach_handles();

  const AppConfig& config() const { return config_; }
  const std::string& invoke_key() const { return invoke_key_; }
  bool trace() const { return trace_; }

  virtual Result<void> open_window_impl() = 0;
  virtual void navigate_impl(std::string_view url) = 0;
  virtual void eval_impl(std::string_view script) = 0;
  virtual void dispatch_impl(std::function<void()> task) = 0;
  virtual int run_impl() = 0;
  virtual void terminate_impl(int status) = 0;

 private:
  friend class Reply;
  void bind_builtins();
  void settle(std::uint64_t document, std::uint64_t id, std::string_view command, bool ok,
              const nlohmann::json& value);
  void reject_call(std::uint64_t id, std::string_view command, const std::string& reason);
  void log_call(std::string_view command, std::string_view outcome) const;

  const AppConfig& config_;
  AppHandle handle_;
  std::string invoke_key_;
  bool trace_;
  std::uint64_t document_ = 0;
  EventRegistry events_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// The bridge script injected into every document of the application origin.
// `post` is a JS function expression that hands one string to the host.
std::string bridge_script(std::string_view post, std::string_view invoke_key);

// How this process was started; not part of the build's configuration.
struct EngineOptions {
  // Driven by a WebDriver through WebKitWebDriver: the webview accepts an
  // automation session and is its browsing context.
  bool automation = false;
};

// Implemented by the platform backend. Fails when there is no display.
Result<std::unique_ptr<Engine>> create_engine(const AppConfig& config, EngineOptions options = {});

}  // namespace morvik
