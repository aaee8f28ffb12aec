// Pictures sent in the support chat. The bytes live as files in one folder
// of the service's data, named by the service (128 random bits and the
// type's extension); the database keeps the name, the session, the size and
// who sent it. Uploads are limited per session and per client address in an
// hour and in total per session; the pictures of sessions closed for a while
// are pruned by a background sweep.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "store/settings_store.hpp"
#include "store/support_store.hpp"

namespace morvik::support {

inline constexpr std::size_t kMaxImageBytes = 5 * 1024 * 1024;
inline constexpr std::string_view kImagePathPrefix = "/api/support/images/";

namespace setting {
inline constexpr const char* kImagesPerSessionHour = "support_images_per_session_hour";
inline constexpr const char* kImagesPerClientHour = "support_images_per_client_hour";
inline constexpr const char* kImageMbPerClientHour = "support_image_mb_per_client_hour";
inline constexpr const char* kImagesPerSession = "support_images_per_session";
inline constexpr const char* kImageMbPerSession = "support_image_mb_per_session";
inline constexpr const char* kImageKeepClosedDays = "support_image_keep_closed_days";
}  // namespace setting

// The settings above, or their defaults while unset (or not positive).
struct ImageLimits {
  std::int64_t per_session_hour = 10;
  std::int64_t per_client_hour = 20;
  std::int64_t client_bytes_hour = 40 * 1024 * 1024;
  std::int64_t per_session = 50;
  std::int64_t session_bytes = 50 * 1024 * 1024;
  std::int64_t keep_closed_ms = 30LL * 24 * 3600 * 1000;

  static ImageLimits from(const store::SettingsStore& settings);
};

// A session has used up its share of pictures for good: waiting does not help.
class ImageQuotaExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The type of the bytes by their signature: "image/png", "image/jpeg",
// "image/gif" or "image/webp"; none for anything else.
std::optional<std::string> image_type_of(std::string_view bytes);

// Whether `name` is one the service gives out: 32 lower-case hex digits, a
// dot and a short lower-case extension. Nothing else is ever made a path.
bool is_image_name(std::string_view name);

struct ChatImage {
  std::string content_type;
  std::string bytes;
};

class ChatImages {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch

  ChatImages(store::SupportStore& store, const store::SettingsStore& settings, std::filesystem::path folder);
  ~ChatImages();
  ChatImages(const ChatImages&) = delete;
  ChatImages& operator=(const ChatImages&) = delete;

  void set_clock(Clock clock) {
    std::lock_guard lock(clock_mutex_);
    clock_ = std::move(clock);
  }
  const std::filesystem::path& folder() const { return folder_; }

  // Stores checked image bytes of the chat sent from `client`; the image's
  // address. Refusals: shop::Refusal (no such chat; too many in an hour) or
  // ImageQuotaExceeded (the session's total).
  std::string add(std::string_view chat_id, std::string_view client, std::string_view content_type,
                  std::string_view bytes);
  // Stores checked image bytes that staff upload, before they are sent into
  // a chat; the image's address.
  std::string add_staff(std::string_view content_type, std::string_view bytes);
  // None for a name the service did not give out, or whose picture is gone.
  std::optional<ChatImage> find(std::string_view name) const;

  // Removes the pictures (files and rows) of sessions closed longer than the
  // setting allows; how many.
  int prune();
  // Moves pictures that older versions kept inside the database out to files; how many.
  int move_inline_images();

  // Runs move_inline_images once and prune every `every` on a thread of its
  // own until destroyed.
  void start(std::chrono::milliseconds every);

 private:
  std::filesystem::path path_of(std::string_view name) const { return folder_ / std::string(name); }
  void write_file(std::string_view name, std::string_view bytes) const;
  void remove_file(std::string_view name) const;
  void run(std::chrono::milliseconds every);
  std::int64_t now() const {
    std::lock_guard lock(clock_mutex_);
    return clock_();
  }

  store::SupportStore& store_;
  const store::SettingsStore& settings_;
  std::filesystem::path folder_;
  mutable std::mutex clock_mutex_;
  Clock clock_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace morvik::support
