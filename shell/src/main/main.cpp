// Start-up: configuration on a roomy thread, then the shell on the main thread.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/capability.hpp"
#include "engine/single_instance.hpp"
#include "main/app_config.hpp"
#include "main/command_line.hpp"
#include "main/setup.hpp"
#include "main/startup_thread.hpp"
#include "update/install_update.hpp"

namespace {

// Every start-up failure ends the process with this status.
constexpr int kFailureStatus = 101;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(kFailureStatus);
}

// A WebDriver session starts us with --automation (the args of its
// webkitgtk:browserOptions); MORVIK_AUTOMATION=1 does the same for a
// WebKitWebDriver attached by hand with --target.
bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") return true;
  const char* env = std::getenv("MORVIK_AUTOMATION");
  return env && std::string_view(env) == "1";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvik;

  // The configuration record is large; build it on a thread with a deep stack.
  std::optional<AppConfig> config;
  bool panicked = false;
  if (!run_on_thread(8u << 20, [&] {
        try {
          config = build_app_config();
        } catch (...) {
          panicked = true;
        }
      }))
    fail("unable to create thread with 8MiB stack");
  if (panicked) fail("building the generated context panicked during creation");
  if (auto status = answer_without_window(argc, argv, config->identity)) return *status;

  const bool automation = automation_requested(argc, argv);
  auto engine = create_engine(*config, EngineOptions{.automation = automation});
  if (!engine) fail("运行应用失败: " + engine.error().message);
  Engine& shell = **engine;

  // One client per profile: a second start brings the first one forward and
  // ends. A WebDriver session drives a process of its own.
  std::unique_ptr<InstanceClaim> instance;
  if (!automation) {
    auto claim = claim_instance(config->identity.identifier, [&shell] { shell.show_window(); });
    if (!claim) fail("运行应用失败: " + claim.error().message);
    if (!*claim) return 0;
    instance = std::move(*claim);
  }

  // Our one own command; every other own-command name stays unhandled.
  shell.bind(std::string(kInstallUpdate), install_update);

  if (auto opened = shell.open_window(); !opened) fail("Failed to setup app: " + opened.error().message);
  if (auto ready = run_setup(shell); !ready) fail("Failed to setup app: " + ready.error().message);
  return shell.run();
}
