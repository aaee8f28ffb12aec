/*
 * Stores pictures sent in the support chat as files under one folder and records each one in the
 * support store. Uploads over the limits are refused, and ImageLimits::from reads those limits
 * from the settings on every call. add and add_staff write the file first and register the row
 * second, removing the file again if registration throws, so a refused or failed upload leaves no
 * file behind. find maps a checked name back to bytes, taken from the row's inline copy or else
 * from the file. A worker launched by start moves inline copies out to files once, then prunes
 * closed sessions' pictures on a timer until the destructor sets stopping_ and joins it.
 */
#include "support/chat_images.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "util/log.hpp"

namespace morvik::support {

using shop::Reason;
using shop::Refusal;

namespace {

// Each refusal wording holds Chinese, then English; add picks one with the session's locale.
constexpr shop::Wording kSessionHour{"本会话一小时内发送的图片太多了,请稍后再试。",
                                     "Too many images in this conversation this hour; please try later."};
constexpr shop::Wording kClientHour{"一小时内发送的图片太多了,请稍后再试。",
                                    "Too many images sent this hour; please try later."};
// Goes with ImageQuotaExceeded, the permanent refusal; the two hourly wordings go with
// too_many_requests.
constexpr shop::Wording kSessionTotal{"本次会话发送的图片太多了。", "Too many images in this conversation."};

// Turns a megabyte setting into bytes: a setting of 40 gives 41,943,040.
constexpr std::int64_t kMiB = 1024 * 1024;

// Returns two lower-case hex digits per random byte, so 16 bytes give the 32-digit ids that
// is_hex_id accepts; if the generator fails it throws rather than returning a name.
std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    // High nibble first, then low: a byte of 0xA7 becomes "a7".
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Any type other than the three listed gets ".webp"; every result is a dot and lower-case letters,
// as is_image_name requires.
const char* extension_of(std::string_view content_type) {
  if (content_type == "image/png") return ".png";
  if (content_type == "image/jpeg") return ".jpg";
  if (content_type == "image/gif") return ".gif";
  return ".webp";
}

// Exactly 32 characters from 0-9 and a-f; upper-case hex is refused.
bool is_hex_id(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Reads a numeric setting, with 0 meaning unset, and scales it; a zero, negative, NaN or infinite
// value gives the fallback. For example, 2.5 scaled by kMiB gives llround(2621440.0) = 2621440.
std::int64_t positive_or(const store::SettingsStore& settings, const char* key, double scale,
                         std::int64_t fallback) {
  double value = settings.get_number(key, 0);
  return value > 0 && std::isfinite(value) ? std::llround(value * scale) : fallback;
}

}  // namespace

std::optional<std::string> image_type_of(std::string_view bytes) {
  // True when `magic` occurs at offset `at`; the size check keeps short input from matching or
  // being read past its end.
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // A WebP file is a RIFF container, whose form type sits at offset 8, after the four-byte tag and
  // a four-byte length.
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  // Anything unmatched, empty input included, gets no type.
  return std::nullopt;
}

bool is_image_name(std::string_view name) {
  // The first dot must come right after the 32-digit id, and the size bounds allow 1 to 7
  // lower-case letters after it. So a 32-digit id plus ".png" (36 characters) passes, while a
  // second dot, a slash or an upper-case letter fails.
  std::size_t dot = name.find('.');
  return dot == 32 && name.size() <= 40 && name.size() > 33 && is_hex_id(name.substr(0, 32)) &&
         std::all_of(name.begin() + 33, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Reads all six settings afresh on each call, so a change applies to the next upload or sweep;
// each unset or non-positive setting keeps the struct's default.
ImageLimits ImageLimits::from(const store::SettingsStore& settings) {
  ImageLimits defaults, limits;
  limits.per_session_hour =
      positive_or(settings, setting::kImagesPerSessionHour, 1, defaults.per_session_hour);
  limits.per_client_hour = positive_or(settings, setting::kImagesPerClientHour, 1, defaults.per_client_hour);
  limits.client_bytes_hour =
      positive_or(settings, setting::kImageMbPerClientHour, kMiB, defaults.client_bytes_hour);
  limits.per_session = positive_or(settings, setting::kImagesPerSession, 1, defaults.per_session);
  limits.session_bytes = positive_or(settings, setting::kImageMbPerSession, kMiB, defaults.session_bytes);
  // Days become milliseconds: a setting of 30 gives 2,592,000,000 ms.
  limits.keep_closed_ms =
      positive_or(settings, setting::kImageKeepClosedDays, 24.0 * 3600 * 1000, defaults.keep_closed_ms);
  return limits;
}

ChatImages::ChatImages(store::SupportStore& store, const store::SettingsStore& settings,
                       std::filesystem::path folder)
    : store_(store), settings_(settings), folder_(std::move(folder)), clock_(store::now_ms) {
  if (folder_.empty()) throw std::invalid_argument("no folder for the chat's pictures");
  // Creates missing parent folders too; an existing folder is left as it is.
  std::filesystem::create_directories(folder_);
}

ChatImages::~ChatImages() {
  {
    std::lock_guard lock(mutex_);
    // Set under mutex_ so the worker's wait predicate cannot miss it between checking and
    // sleeping.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joins only if start ran; the worker leaves its loop once the prune in progress returns.
  if (worker_.joinable()) worker_.join();
}

void ChatImages::write_file(std::string_view name, std::string_view bytes) const {
  // Written aside and renamed, so a reader never sees half a picture.
  std::filesystem::path target = path_of(name);
  std::filesystem::path partial = target;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Checked after flush, so buffered bytes that never reached the file are caught too; the
    // partial file is removed before throwing.
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw std::runtime_error("cannot write a chat image");
    }
  }
  // Replaces any file of the same name; a failing rename throws std::filesystem::filesystem_error
  // and the .part file stays.
  std::filesystem::rename(partial, target);
}

void ChatImages::remove_file(std::string_view name) const {
  std::error_code ec;
  // The error_code overload does not throw, so cleanup after a failed upload cannot replace the
  // exception in flight; a file that is already gone is not an error.
  std::filesystem::remove(path_of(name), ec);
  if (ec) log::warn("chat-image.remove", "name=" + std::string(name) + " reason=\"" + ec.message() + "\"");
}

std::string ChatImages::add(std::string_view chat_id, std::string_view client, std::string_view content_type,
                            std::string_view bytes) {
  // A chat id that is not 32 hex digits is treated as missing without any store lookup.
  auto session = is_hex_id(chat_id) ? store_.session(chat_id) : std::nullopt;
  if (!session) throw Refusal(Reason::not_found, "会话不存在");
  const auto locale = shop::locale_of(session->locale);
  const ImageLimits limits = ImageLimits::from(settings_);
  const auto size = static_cast<std::int64_t>(bytes.size());

  // The name is made here and never taken from the client: 32 random hex digits plus the extension
  // for the declared type.
  store::ChatImageRecord image{random_hex(16) + extension_of(content_type), std::string(content_type),
                               std::nullopt, size, std::string(client)};
  // The file is written first, so once the row exists find can already read it.
  write_file(image.name, bytes);
  try {
    store_.add_image(session->id, image, now(), [&](const store::ImageUsage& used) {
      // Each test adds this upload to what is already used: with per_session 50 and 50 stored, 51
      // > 50 raises ImageQuotaExceeded. Session totals are tested before the session's hour and
      // then the client's hour, so the permanent refusal wins over a temporary one.
      if (used.session_count + 1 > limits.per_session || used.session_bytes + size > limits.session_bytes)
        throw ImageQuotaExceeded(kSessionTotal.in(locale));
      if (used.session_hour_count + 1 > limits.per_session_hour)
        throw Refusal(Reason::too_many_requests, kSessionHour.in(locale));
      if (used.client_hour_count + 1 > limits.per_client_hour ||
          used.client_hour_bytes + size > limits.client_bytes_hour)
        throw Refusal(Reason::too_many_requests, kClientHour.in(locale));
    });
  } catch (...) {
    // Any failure, refusal or otherwise, deletes the file written above before the exception
    // propagates.
    remove_file(image.name);
    throw;
  }
  return std::string(kImagePathPrefix) + image.name;
}

// No session and no quota check; staff uploads are recorded with the client value "staff".
std::string ChatImages::add_staff(std::string_view content_type, std::string_view bytes) {
  store::ChatImageRecord image{random_hex(16) + extension_of(content_type), std::string(content_type),
                               std::nullopt, static_cast<std::int64_t>(bytes.size()), "staff"};
  write_file(image.name, bytes);
  try {
    store_.add_staff_image(image, now());
  } catch (...) {
    remove_file(image.name);
    throw;
  }
  return std::string(kImagePathPrefix) + image.name;
}

std::optional<ChatImage> ChatImages::find(std::string_view name) const {
  // A name that fails the check never reaches the store or the filesystem.
  if (!is_image_name(name)) return std::nullopt;
  auto image = store_.image(name);
  if (!image) return std::nullopt;
  // Rows that still hold inline bytes are served straight from the database, so pictures not yet
  // moved stay readable.
  if (image->inline_bytes) return ChatImage{image->content_type, std::move(*image->inline_bytes)};
  std::ifstream in(path_of(name), std::ios::binary);
  // A row whose file is missing reads as absent rather than as an error.
  if (!in) return std::nullopt;
  return ChatImage{image->content_type, std::string(std::istreambuf_iterator<char>(in), {})};
}

int ChatImages::prune() {
  const ImageLimits limits = ImageLimits::from(settings_);
  // The store removes the rows and returns their names; the files are deleted afterwards.
  auto names = store_.remove_images_of_closed(now() - limits.keep_closed_ms);
  // A returned name that fails the check is still counted, but never turned into a path.
  for (const auto& name : names)
    if (is_image_name(name)) remove_file(name);
  return static_cast<int>(names.size());
}

int ChatImages::move_inline_images() {
  int moved = 0;
  for (;;) {
    // Fetches up to 20 inline rows per pass and loops until a pass returns none, relying on
    // drop_inline_bytes to take each handled row out of later passes.
    auto batch = store_.inline_images(20);
    if (batch.empty()) return moved;
    for (const auto& image : batch) {
      // A name from before is checked like any other before it becomes a path.
      if (!is_image_name(image.name)) {
        log::warn("chat-image.move", "reason=\"unexpected name; kept in the database\"");
        // Stops the whole move here: the row keeps its bytes, and looping on could fetch it again.
        return moved;
      }
      // The file is written before the bytes are dropped, so a failed write throws with the inline
      // copy intact.
      write_file(image.name, *image.inline_bytes);
      store_.drop_inline_bytes(image.name);
      ++moved;
    }
  }
}

void ChatImages::start(std::chrono::milliseconds every) {
  // Call this at most once: assigning to a joinable std::thread terminates the program.
  worker_ = std::thread([this, every] { run(every); });
}

void ChatImages::run(std::chrono::milliseconds every) {
  try {
    // Runs once before the first prune; if it fails, the failure is logged and the sweep still
    // starts.
    if (int moved = move_inline_images(); moved > 0)
      log::info("chat-image.moved", "count=" + std::to_string(moved));
  } catch (const std::exception& e) {
    log::error("chat-image.move", std::string("reason=\"") + e.what() + "\"");
  }
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // mutex_ is released during prune so the destructor can set stopping_ without waiting for the
    // sweep to finish.
    lock.unlock();
    try {
      if (int pruned = prune(); pruned > 0) log::info("chat-image.pruned", "count=" + std::to_string(pruned));
    } catch (const std::exception& e) {
      log::error("chat-image.prune", std::string("reason=\"") + e.what() + "\"");
    }
    lock.lock();
    // Sleeps up to `every`, but wakes at once when the destructor notifies; the predicate also
    // absorbs spurious wakeups.
    wake_.wait_for(lock, every, [this] { return stopping_; });
  }
}

}  // namespace morvik::support
