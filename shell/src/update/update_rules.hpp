#pragma once
// The rules of install_update that need no network and no window: the address
// check, when progress is reported, and how failures read.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_messages.hpp"

namespace morvik {

// Exactly "https://" in lower case, byte for byte, at the start.
bool is_installer_url(std::string_view url);

struct UpdateProgressPayload {
  std::uint64_t downloaded = 0;  // bytes received and written so far
  std::uint64_t total = 0;       // declared length; 0 when none was declared
  bool operator==(const UpdateProgressPayload&) const = default;
};

// {"downloaded": n, "total": n}, members in that order.
nlohmann::json to_json(const UpdateProgressPayload& payload);

// Whether a chunk that brought the count to `downloaded` is reported: the one
// reaching a declared total, and otherwise one per 256 KiB.
bool should_emit_progress(std::uint64_t downloaded, std::uint64_t total, std::uint64_t last_emitted);

// The events of one download: the first at 0, then by should_emit_progress.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::uint64_t total) : current_{0, total} {}
  UpdateProgressPayload first() const { return {0, current_.total}; }
  // Counts a received chunk; the event to emit for it, if any.
  std::optional<UpdateProgressPayload> add(std::uint64_t chunk_bytes);

 private:
  UpdateProgressPayload current_;
  std::uint64_t last_emitted_ = 0;
};

// The standard reason phrase, or "<unknown status code>".
std::string_view reason_phrase(long status);

// "下载失败: HTTP 404 Not Found".
std::string http_status_failure(long status);

}  // namespace morvik
