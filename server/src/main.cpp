// morvik-server: the reference shop service.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "channel/payload_transformer.hpp"
#include "http/http_server.hpp"
#include "http/static_files.hpp"
#include "mail/smtp_transport.hpp"
#include "service/options.hpp"
#include "service/service.hpp"
#include "service/version_manifest.hpp"
#include "staff/staff_command.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"
#include "store/settings_store.hpp"
#include "util/log.hpp"

using namespace morvik;

namespace {

int fail(const std::string& message) {
  std::cerr << "morvik-server: " << message << "\n";
  return 1;
}

// Reads the key and removes it from the environment, so nothing started
// later inherits it. Its value never appears in any message.
std::optional<channel::PayloadKey> take_payload_key(std::string& problem) {
  const char* hex = std::getenv("MORVIK_PAYLOAD_KEY");
  if (!hex || !*hex) {
    problem = "MORVIK_PAYLOAD_KEY is not set; it must hold the payload key as 64 hexadecimal digits";
    return std::nullopt;
  }
  auto key = channel::PayloadKey::from_hex(hex);
  unsetenv("MORVIK_PAYLOAD_KEY");
  if (!key)
    problem = "MORVIK_PAYLOAD_KEY is not a valid payload key: it must be exactly 64 hexadecimal digits";
  return key;
}

// The SMTP relay, when --smtp-url names one. The password is taken out of the
// environment like the payload key and never printed.
std::optional<mail::SmtpSettings> smtp_settings(const service::Options& options) {
  const char* password = std::getenv("MORVIK_SMTP_PASSWORD");
  mail::SmtpSettings settings;
  settings.password = password ? password : "";
  unsetenv("MORVIK_SMTP_PASSWORD");
  if (!options.smtp_url) return std::nullopt;
  settings.url = *options.smtp_url;
  settings.user = options.smtp_user.value_or("");
  settings.from = options.mail_from.value_or(settings.user);
  if (settings.from.find('@') == std::string::npos)
    throw std::runtime_error("--mail-from is needed when the SMTP user is not an e-mail address");
  return settings;
}

nlohmann::json publish_version_manifest(const std::string& file, store::Database& db) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  auto manifest = nlohmann::json::parse(in, nullptr, false);
  if (manifest.is_discarded()) throw std::runtime_error(file + " is not JSON");
  try {
    manifest = service::normalize_version_manifest(manifest);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
  for (const auto& os : service::insecure_downloads(manifest))
    log::warn("version-manifest",
              "os=" + os + " reason=\"download address is not https; clients will refuse it\"");
  store::SettingsStore(db).put(store::setting::kAppVersionManifest, manifest);
  return manifest;
}

// A download published on this service needs its installer and signature in
// the --installers folder; without the signature every client refuses it.
void check_published_installers(const nlohmann::json& manifest,
                                const std::optional<std::string>& installers_dir) {
  if (!manifest.contains("downloads")) return;
  std::optional<http::StaticFiles> folder;
  if (installers_dir) folder.emplace(*installers_dir);
  for (const auto& [os, address] : manifest["downloads"].items()) {
    const auto& path = address.get_ref<const std::string&>();
    if (!path.starts_with(service::kDownloadsPath)) continue;
    for (const std::string& wanted : {path, path + ".sig"}) {
      auto file = folder ? folder->resolve(wanted.substr(service::kDownloadsPath.size() - 1)) : std::nullopt;
      std::error_code ec;
      if (!file || !std::filesystem::is_regular_file(*file, ec))
        log::warn("version-manifest",
                  "os=" + os + " path=" + wanted + " reason=\"not in the --installers folder\"");
    }
  }
}

// Every connection holds a descriptor, and the usual soft limit (1024) is far
// below what the system allows us.
void raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
    log::warn("open-files", "reason=\"cannot raise the limit of open files\"");
}

}  // namespace

int main(int argc, char** argv) {
  service::load_settings_file(service::kSettingsFile);
  if (argc > 1 && std::string_view(argv[1]) == "staff")
    return staff::run_staff_command(std::vector<std::string>(argv + 2, argv + argc));
  service::Options options;
  try {
    options = service::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << "morvik-server: " << e.what() << "\n" << service::kUsage;
    return 2;
  }
  if (options.help) {
    std::cout << service::kUsage;
    return 0;
  }

  raise_open_file_limit();
  std::string problem;
  auto key = take_payload_key(problem);
  if (!key) return fail(problem);

  // Signals are taken by one thread with sigwait; every other thread
  // (created below) inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (options.static_dir && !std::filesystem::is_directory(*options.static_dir))
    return fail("--static " + *options.static_dir + " is not a directory");
  if (options.static_dir &&
      !std::filesystem::exists(std::filesystem::path(*options.static_dir) / "index.html"))
    log::warn("static", "reason=\"no index.html in the static folder\"");
  if (options.installers_dir && !std::filesystem::is_directory(*options.installers_dir))
    return fail("--installers " + *options.installers_dir + " is not a directory");

  try {
    store::Database db(options.db_path, store::migrations(), options.workers < 4 ? options.workers : 4);
    if (options.app_version_manifest)
      check_published_installers(publish_version_manifest(*options.app_version_manifest, db),
                                 options.installers_dir);

    channel::PayloadTransformer transformer(*key);
    key.reset();
    service::ServiceConfig config;
    config.sandbox = options.sandbox;
    if (options.static_dir) config.static_dir = *options.static_dir;
    if (options.installers_dir) config.installers_dir = *options.installers_dir;
    config.allowed_origins = options.allowed_origins;
    config.session_idle_hours = options.session_idle_hours;
    config.order_expiry_ms = std::llround(options.order_expiry_minutes * 60'000);
    config.supplier_delay_ms = std::llround(options.supplier_delay_seconds * 1000);
    config.smtp = smtp_settings(options);
    config.staff_emails = options.staff_emails;
    config.private_feeds = options.private_feeds;
    config.staff_idle_ms = std::llround(options.staff_idle_minutes * 60'000);
    config.loopback_hosts_only = service::is_loopback_host(options.host) || options.host == "::1";
    config.secrets_key_file = service::secrets_key_file(options.db_path);
    config.chat_images_dir = service::chat_images_dir(options.db_path);
    service::Service service(std::move(config), db, transformer);

    http::ServerOptions server_options;
    server_options.host = options.host;
    server_options.port = options.port;
    server_options.worker_threads = options.workers;
    server_options.body_limit_by_path = service.body_limits();
    http::HttpServer server(server_options,
                            [&service](const http::HttpRequest& r) { return service.handle(r); });
    service.set_bound_address(server.bound_address());

    std::atomic<bool> signalled{false};
    std::thread signal_thread([&] {
      int received = 0;
      sigwait(&stop_signals, &received);
      signalled = true;
      log::info("stopping", std::string("signal=") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
      server.stop();
    });

    service.set_local_origin(service::local_origin(options.host, server.bound_port()));
    std::cout << "listening on " << server.bound_address() << std::endl;
    log::info("started", "version=" MORVIK_VERSION " address=" + server.bound_address() +
                             " db=" + options.db_path + " sandbox=" + (options.sandbox ? "on" : "off"));
    server.run();
    if (!signalled) kill(getpid(), SIGTERM);  // wakes the signal thread
    signal_thread.join();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  log::info("stopped");
  return 0;
}
