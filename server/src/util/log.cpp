/*
 * Writes timestamped one-line log entries to standard error behind a global on/off switch, and
 * makes short per-process tags that stand in for order numbers. Each line is built outside the
 * lock and written with a single fwrite under g_mutex, so lines from different threads don't
 * interleave.
 */
#include "util/log.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace morvik::log {

namespace {
std::mutex g_mutex;
// Atomic so set_enabled can flip it while other threads are logging.
std::atomic<bool> g_enabled{true};

void write(std::string_view level, std::string_view event, std::string_view fields) {
  // Checked first so a silenced logger skips all the formatting.
  if (!g_enabled) return;
  using namespace std::chrono;
  auto now = system_clock::now();
  // For example, 1700000000123 ms gives 1700000000 s for the date and ".123Z " for the fraction.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string line;
  line.reserve(64 + event.size() + fields.size());
  line += stamp;
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ ", static_cast<int>(ms % 1000));
  line += millis;
  line += level;
  line += ' ';
  line += event;
  if (!fields.empty()) {
    line += ' ';
    // One event, one line: a stray line break would forge another entry.
    for (char c : fields) line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  line += '\n';
  // Only the write is locked; the formatting above runs in parallel.
  std::lock_guard lock(g_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

std::string redact_order(std::string_view id) {
  // Made once, on the first call; if RAND_bytes fails, the key stays empty for the whole run and
  // every call returns the dashes.
  static const auto key = []() -> std::optional<std::array<unsigned char, 32>> {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return bytes;
  }();
  unsigned char mac[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  if (!key ||
      !EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key->data(), key->size(),
                 reinterpret_cast<const unsigned char*>(id.data()), id.size(), mac, sizeof mac, &size))
    return "--------";  // the number stays out, even without a tag
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  // The first 4 bytes of the MAC, two lowercase hex digits each: 0xA7 becomes "a7".
  for (std::size_t i = 0; i < 4; ++i) {
    tag += kHex[mac[i] >> 4];
    tag += kHex[mac[i] & 15];
  }
  return tag;
}

void set_enabled(bool enabled) {
  g_enabled = enabled;
}

void info(std::string_view event, std::string_view fields) {
  write("INFO", event, fields);
}
void warn(std::string_view event, std::string_view fields) {
  write("WARN", event, fields);
}
void error(std::string_view event, std::string_view fields) {
  write("ERROR", event, fields);
}

}  // namespace morvik::log
