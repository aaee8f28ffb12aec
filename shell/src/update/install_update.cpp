#include "update/install_update.hpp"

#include <thread>

#include "core/bridge_message.hpp"
#include "core/capability.hpp"
#include "update/fetch_installer.hpp"
#include "update/platform.hpp"
#include "update/update_rules.hpp"

namespace morvik {

namespace generated {
extern const std::string_view update_public_key;  // MORVIK_UPDATE_PUBLIC_KEY, fixed at build time
}

namespace {

// The page's own download page, where the user fetches the installer by hand.
void show_download_page(const AppHandle& app) {
  app.dispatch([](Engine& engine) { engine.eval("location.hash = '#/download'"); });
}

void run(const std::string& url, Reply& reply) {
  const AppHandle& app = reply.app();
  // Nothing is downloaded that this system could not install; a bad address
  // is still refused as such below.
  auto missing = is_installer_url(url) ? missing_installer_support() : std::nullopt;
  if (missing) {
    reply.reject(*missing);
    return show_download_page(app);
  }

  UpdateSettings settings{
      .public_key = parse_public_key(generated::update_public_key),
      .trust = tls_trust_from_environment(),
      .installer_path = join_path(temp_directory(), installer_file_name()),
  };
  auto ready = fetch_verified_installer(url, settings, [&app](const UpdateProgressPayload& progress) {
    app.emit(std::string(kUpdateProgressEvent), to_json(progress));
  });
  if (!ready) return reply.reject(ready.error().message);

  auto executable = executable_path();
  if (!executable) return reply.reject(executable.error().message);
  if (auto installed = install_and_restart(settings.installer_path, *executable); !installed)
    return reply.reject(installed.error().message);

  // The page may not see this answer: the client is already closing.
  reply.resolve();
  app.exit(0);
}

}  // namespace

void install_update(const nlohmann::json& args, Reply reply) {
  auto url = string_arg(args, "url", kInstallUpdate);
  if (!url) return reply.reject(url.error().message);
  // Never on the window's thread: the download blocks for as long as it takes.
  std::thread([url = std::move(*url), reply = std::move(reply)]() mutable { run(url, reply); }).detach();
}

}  // namespace morvik
