// Linux: the installer is the client's Debian package. pkexec asks polkit for
// an administrator (a password dialog) and runs apt-get, which also brings in
// what the package depends on.
#include <fcntl.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/platform.hpp"
#include "update/update_messages.hpp"

namespace morvik {
namespace {

Error system_error(int code) {
  return Error{std::strerror(code)};
}

}  // namespace

Result<InstallerFile> InstallerFile::create(const std::string& path) {
  // A fresh file that only we can write: an earlier file (or a link planted
  // in a shared temporary directory) is removed, never written through.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_error(errno);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return system_error(errno);
  return InstallerFile(fd);
}

InstallerFile::~InstallerFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

Result<void> InstallerFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> InstallerFile::close() {
  int fd = static_cast<int>(handle_);
  handle_ = kClosed;
  if (::close(fd) != 0 && errno != EINTR) return system_error(errno);
  return {};
}

std::string temp_directory() {
  return g_get_tmp_dir();
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}

Result<std::string> executable_path() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return system_error(errno);
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string_view installer_file_name() {
  return kDebianPackageFileName;
}

namespace {

// Found through PATH like any command the user runs.
std::optional<std::string> find_pkexec() {
  std::unique_ptr<char, decltype(&g_free)> path(g_find_program_in_path("pkexec"), &g_free);
  if (!path) return std::nullopt;
  return std::string(path.get());
}

std::string take_error(GError* error) {
  std::string description = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return description;
}

// apt-get's own words for a failure: its last "E: " line, else its last line.
std::string last_error_line(const char* output) {
  std::string last, last_error;
  std::string_view rest = output ? output : "";
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    last = line;
    if (line.starts_with("E: ")) last_error = line;
  }
  return last_error.empty() ? last : last_error;
}

// A detached waiter that becomes `executable` once this process is gone: the
// new client must not start while this one still holds the window.
Result<void> restart_after_exit(const std::string& executable) {
  std::string pid = std::to_string(::getpid());
  const char* argv[] = {
      "/bin/sh",        "-c",        "while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"",
      "morvik-restart", pid.c_str(), executable.c_str(),
      nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib forks twice, so the waiter is
  // adopted by init; setsid() takes it out of our session, and GLib closes
  // every descriptor but the standard three.
  if (!g_spawn_async(
          nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_CHILD_INHERITS_STDIN,
          [](gpointer) { ::setsid(); }, nullptr, nullptr, &error))
    return Error{take_error(error)};
  return {};
}

// A Debian package is an ar archive whose first member is debian-binary.
// The page may offer another platform's installer (it cannot always tell the
// systems apart); apt-get is not asked to make sense of that.
bool is_debian_package(const std::string& path) {
  constexpr std::string_view kMagic = "!<arch>\ndebian-binary";
  char head[kMagic.size()] = {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof head) && std::string_view(head, sizeof head) == kMagic;
}

}  // namespace

std::optional<std::string> missing_installer_support() {
  if (find_pkexec()) return std::nullopt;
  return std::string(kNoPackageInstaller);
}

Result<void> install_and_restart(const std::string& installer, const std::string& executable) {
  auto pkexec = find_pkexec();
  if (!pkexec) return Error{std::string(kNoPackageInstaller)};
  if (!is_debian_package(installer)) return Error{failure(kInstallFailed, kNotDebianPackage)};
  // apt-get takes a file for a package name only as a path with a slash.
  std::unique_ptr<char, decltype(&g_free)> package(g_canonicalize_filename(installer.c_str(), nullptr),
                                                   &g_free);
  // The paths travel as arguments, never as script text.
  const char* argv[] = {pkexec->c_str(), "/usr/bin/apt-get", "install", "-y", package.get(), nullptr};
  char* output = nullptr;
  char* errors = nullptr;
  int status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr,
                    nullptr, &output, &errors, &status, &error))
    return Error{failure(kLaunchFailed, take_error(error))};
  std::unique_ptr<char, decltype(&g_free)> output_owner(output, &g_free), errors_owner(errors, &g_free);

  if (!WIFEXITED(status)) return Error{failure(kInstallFailed, "pkexec ended by a signal")};
  int code = WEXITSTATUS(status);
  // pkexec: 126 the dialog was dismissed, 127 not authorised.
  if (code == 126 || code == 127) return Error{std::string(kInstallNotAuthorized)};
  if (code != 0) {
    std::string reason = last_error_line(errors);
    if (reason.empty()) reason = "apt-get exit status " + std::to_string(code);
    return Error{failure(kInstallFailed, reason)};
  }
  if (auto restarted = restart_after_exit(executable); !restarted)
    return Error{failure(kRestartFailed, restarted.error().message)};
  return {};
}

}  // namespace morvik
