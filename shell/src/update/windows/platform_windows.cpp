// Windows: the installer runs under a hidden PowerShell without a console.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "update/platform.hpp"
#include "update/update_messages.hpp"
#include "update/windows/powershell_command.hpp"

namespace morvik {
namespace {

// The build stops unless the header's CREATE_NO_WINDOW has the value checked here, because
// launch_installer relies on that flag to keep PowerShell from opening a console.
static_assert(CREATE_NO_WINDOW == 134217728, "PowerShell must start without a console window");

// Converts UTF-8 to UTF-16 in two passes. The first call, with a null buffer, returns the length
// in wide characters, and the second fills a string of exactly that size. Empty input returns at
// once and skips both calls.
std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Uses the same two-pass sizing as to_wide, with the length counted in bytes this time.
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

// FormatMessageW allocates the text buffer itself, and LocalFree releases it. When no text is
// found, text stays null and length is 0, so the message is only the suffix, e.g. " (os error 5)".
Error system_error(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring description(text ? text : L"", length);
  if (text) LocalFree(text);
  // Drops the trailing CR and LF of the system text so the "(os error N)" suffix stays on the same
  // line.
  while (!description.empty() && (description.back() == L'\n' || description.back() == L'\r'))
    description.pop_back();
  return Error{to_utf8(description) + " (os error " + std::to_string(code) + ")"};
}

// InstallerFile keeps its handle as an integer, and this casts it back for the Win32 calls.
HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// CREATE_ALWAYS truncates and replaces a file already at path. A failure returns the system error
// for GetLastError.
Result<InstallerFile> InstallerFile::create(const std::string& path) {
  // Other processes may read, write or delete the file while it is open.
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return system_error(GetLastError());
  return InstallerFile(reinterpret_cast<std::intptr_t>(file));
}

InstallerFile::~InstallerFile() {
  if (handle_ != kClosed) CloseHandle(as_handle(handle_));
}

// WriteFile takes a DWORD count, so each call gets at most 0x40000000 bytes. A short write
// advances by what was written and loops for the rest, e.g. 0x50000000 bytes go as 0x40000000 and
// then 0x10000000.
Result<void> InstallerFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr))
      return system_error(GetLastError());
    bytes.remove_prefix(written);
  }
  return {};
}

// handle_ is marked closed before CloseHandle, so the destructor never closes the handle a second
// time, even when CloseHandle fails.
Result<void> InstallerFile::close() {
  HANDLE file = as_handle(handle_);
  handle_ = kClosed;
  if (!CloseHandle(file)) return system_error(GetLastError());
  return {};
}

// The returned length excludes the terminator, so the view covers only the path. A return of 0
// gives an empty string.
std::string temp_directory() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return to_utf8(std::wstring_view(buffer, length));
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // A backslash is added only when the directory is empty or lacks a trailing separator: "C:\Temp"
  // and "x.exe" give "C:\Temp\x.exe", an empty directory gives "\x.exe", and "C:\Temp\" gets
  // nothing added.
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  path += name;
  return path;
}

void remove_file(const std::string& path) {
  // The result of DeleteFileW is ignored, so a file that cannot be removed goes unreported.
  DeleteFileW(to_wide(path).c_str());
}

// A truncated path fills the whole buffer, so a length equal to the buffer size means the path did
// not fit. The buffer then doubles (260, 520, 1040 …) until the length is smaller.
Result<std::string> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return system_error(GetLastError());
    if (length < buffer.size()) return to_utf8(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string_view installer_file_name() {
  return kInstallerFileName;
}

// Installing on this platform needs no extra tool, so nothing is ever reported missing.
std::optional<std::string> missing_installer_support() {
  return std::nullopt;
}

namespace {

// STARTF_USESTDHANDLES with inheritance on hands the parent's standard handles to PowerShell.
// CreateProcessW may modify the command line, so it gets the writable buffer of a local wstring.
Result<void> launch_installer(const std::string& installer, const std::string& executable) {
  std::wstring command_line = to_wide(powershell_command_line(installer_script(installer, executable)));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // No application name: powershell.exe is found by the standard search.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    return system_error(GetLastError());
  // Not waited for: it outlives the client.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace

// Only a failure to start PowerShell is reported, prefixed with kLaunchFailed. The outcome of the
// installer itself is never observed here.
Result<void> install_and_restart(const std::string& installer, const std::string& executable) {
  if (auto launched = launch_installer(installer, executable); !launched)
    return Error{failure(kLaunchFailed, launched.error().message)};
  return {};
}

}  // namespace morvik
