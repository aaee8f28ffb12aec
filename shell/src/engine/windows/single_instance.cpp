// Windows: a mutex named after the identifier in the user's session marks the
// first client. A later start finds the first client's window by its class,
// which the Windows engine registers under the identifier, and brings it to
// the front itself: the process the user just started may hand over the
// foreground, so `present` is not needed here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "engine/single_instance.hpp"

#include <windows.h>

#include <string>

namespace morvik {
namespace {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

class MutexClaim final : public InstanceClaim {
 public:
  explicit MutexClaim(HANDLE mutex) : mutex_(mutex) {}
  ~MutexClaim() override { CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
};

}  // namespace

Result<std::unique_ptr<InstanceClaim>> claim_instance(std::string_view identifier, std::function<void()>) {
  const std::wstring name = to_wide(identifier);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (!mutex) return std::make_unique<InstanceClaim>();  // no way to tell: run
  if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unique_ptr<InstanceClaim>(new MutexClaim(mutex));
  CloseHandle(mutex);
  // The first client may still be creating its window.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (HWND window = FindWindowW(name.c_str(), nullptr)) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
      return std::unique_ptr<InstanceClaim>();
    }
    Sleep(100);
  }
  return Error{"another morvik runs but has no window"};
}

}  // namespace morvik
