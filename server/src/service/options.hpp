// Command-line options of morvik-server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvik::service {

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;
  std::string db_path = "morvik.db";
  std::optional<std::string> static_dir;
  bool sandbox = false;
  std::vector<std::string> allowed_origins;
  std::optional<std::string> app_version_manifest;
  std::optional<std::string> installers_dir;
  std::size_t workers = 8;
  int session_idle_hours = 720;
  // Orders: how long an unpaid order waits for its payment, how long the
  // sandbox supplier takes to deliver; mail over SMTP when a relay is named.
  double order_expiry_minutes = 30;
  double supplier_delay_seconds = 5;
  std::optional<std::string> smtp_url, smtp_user, mail_from;
  // Staff who sign in by mailed code (sandbox only); admin tokens lapse after this long unused.
  std::vector<std::string> staff_emails;
  double staff_idle_minutes = 12 * 60;
  bool private_feeds = false;
  bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options parse_options(const std::vector<std::string>& args);

// Where the key that seals stored secrets lives: beside the database, so a
// copy of the database alone gives no secret away.
inline std::string secrets_key_file(const std::string& db_path) {
  return db_path + ".secrets-key";
}

// Where the support chat's pictures are kept: a folder beside the database.
inline std::string chat_images_dir(const std::string& db_path) {
  return db_path + ".chat-images";
}

// Where an installed service keeps its settings (the Debian package writes it).
inline constexpr const char* kSettingsFile = "/etc/morvik/server.env";

// Reads NAME=value lines ('#' starts a comment) into the environment: only
// MORVIK_ names, and only those the environment does not set already, so a
// value given by hand wins. A missing or unreadable file changes nothing.
void load_settings_file(const std::string& path);

extern const char* const kUsage;

}  // namespace morvik::service
