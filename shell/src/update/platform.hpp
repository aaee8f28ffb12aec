#pragma once
// What install_update needs from the operating system. One implementation per
// platform: update/linux/ and update/windows/. Paths are UTF-8 text; errors
// carry the system's description of the failure.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvik {

// The downloaded installer while it is written.
class InstallerFile {
 public:
  // Creates `path` afresh for writing, replacing any file of that name.
  static Result<InstallerFile> create(const std::string& path);

  InstallerFile(InstallerFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  InstallerFile& operator=(InstallerFile&&) = delete;
  ~InstallerFile();

  // Writes all of `bytes`, continuing partial and interrupted writes.
  Result<void> write_all(std::string_view bytes);
  Result<void> close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit InstallerFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a file descriptor or a HANDLE
};

// The user's temporary directory as the platform reports it.
std::string temp_directory();
std::string join_path(std::string_view directory, std::string_view name);
// Removes a file; a file that is already gone is fine.
void remove_file(const std::string& path);

// The running executable.
Result<std::string> executable_path();

// The downloaded installer's name in the temporary directory.
std::string_view installer_file_name();

// Why this system cannot install an update by itself (the user then installs
// from the download page), or nothing when it can.
std::optional<std::string> missing_installer_support();

// Installs the verified `installer` and has `executable` start again once this
// process has ended; the caller exits next. Fails with the message
// install_update rejects with.
// Windows: a detached, hidden PowerShell runs the installer with "/S", waits
// for it, then starts the client.
// Linux: the installer is a Debian package; pkexec (polkit asks for an
// administrator's password) installs it with apt-get while we wait, then a
// detached waiter starts the client once this process is gone.
Result<void> install_and_restart(const std::string& installer, const std::string& executable);

}  // namespace morvik
