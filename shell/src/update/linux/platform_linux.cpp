// Linux: the installer runs under /bin/sh in a session of its own.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "update/platform.hpp"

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

Result<void> launch_installer(const std::string& installer, const std::string& executable) {
  // The paths travel as arguments, never as script text. The shell runs the
  // installer, waits for it, then becomes the client again.
  const char* argv[] = {
      "/bin/sh",          "-c",   "\"$1\" /S; exec \"$2\"", "morvik-update", installer.c_str(),
      executable.c_str(), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib forks twice, so the shell is
  // adopted by init; setsid() takes it out of our session, and GLib closes
  // every descriptor but the standard three.
  gboolean started = g_spawn_async(
      nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_CHILD_INHERITS_STDIN, [](gpointer) { ::setsid(); },
      nullptr, nullptr, &error);
  if (!started) {
    std::string description = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Error{description};
  }
  return {};
}

}  // namespace morvik
