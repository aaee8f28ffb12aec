/*
 * Turns the server's command line into an Options value, checking each value's syntax and range
 * and throwing std::invalid_argument with a message for the user. load_settings_file fills in
 * MORVIK_ environment variables from a KEY=VALUE file without overriding ones already set. Values
 * parse_options takes from the environment are therefore only seen if the file is loaded before it
 * runs.
 */
#include "service/options.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace morvik::service {

const char* const kUsage =
    "usage: morvik-server [options]\n"
    "  --listen HOST:PORT            address to serve on (default 127.0.0.1:8787; port 0 picks one)\n"
    "  --db PATH                     SQLite database file (default $MORVIK_DB, else morvik.db)\n"
    "  --static DIR                  serve the front end from DIR (unknown paths get index.html)\n"
    "  --sandbox                     sandbox providers and controls under /api/sandbox/\n"
    "  --allow-origin ORIGIN         another page origin allowed to call the service (repeatable)\n"
    "  --app-version-manifest FILE   publish this JSON as /api/app/version\n"
    "  --installers DIR              serve the files of DIR (installers and their .sig) at /downloads/NAME\n"
    "  --workers N                   request worker threads (default 8)\n"
    "  --session-idle-hours N        customer sessions end after N hours unused (default 720)\n"
    "  --order-expiry-minutes N      unpaid orders time out after N minutes (default 30; fractions allowed)\n"
    "  --supplier-delay-seconds N    the sandbox supplier delivers after N seconds (default 5)\n"
    "  --smtp-url URL                send mail through this SMTP relay (smtps://HOST:465 or "
    "smtp://HOST:587)\n"
    "  --smtp-user USER              SMTP login; the password is read from MORVIK_SMTP_PASSWORD\n"
    "  --mail-from ADDRESS           sender of the service's mails (default: the SMTP user)\n"
    "  --staff-email ADDRESS         with --sandbox: a staff member who signs in by mailed code "
    "(repeatable)\n"
    "  --staff-idle-minutes N        admin tokens end after N minutes unused (default 720; fractions "
    "allowed)\n"
    "  --allow-private-feeds         the pet's news feeds may be on loopback or private addresses\n"
    "The payload key is read from the environment variable MORVIK_PAYLOAD_KEY (64 hexadecimal digits).\n"
    "MORVIK_ variables missing from the environment are read from /etc/morvik/server.env when it exists.\n"
    "Staff: morvik-server staff add|password|remove EMAIL, staff list, staff lark-app APP_ID [--db PATH]\n"
    "(passwords and the Lark app secret are read from standard input).\n";

namespace {

// The whole text must be digits, since from_chars rejects a sign or spaces and any trailing
// character fails. 0 is allowed and 65536 is not.
std::uint16_t parse_port(const std::string& text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535)
    throw std::invalid_argument("invalid port: " + text);
  return static_cast<std::uint16_t>(value);
}

void parse_listen(const std::string& text, Options& options) {
  // Splitting at the last colon lets IPv6 hosts through: "[::1]:8787" gives host "::1" and port
  // 8787. ":8787" is refused for having no host.
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen expects HOST:PORT");
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  options.host = host;
  options.port = parse_port(text.substr(colon + 1));
}

// A decimal number within [min, max]; `range` words the bounds for the user.
double parse_decimal(const std::string& option, const std::string& text, double min, double max,
                     const char* range) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The negated range test also rejects NaN, which from_chars can parse from "nan".
  if (ec != std::errc() || end != text.data() + text.size() || !(value >= min && value <= max))
    throw std::invalid_argument(option + " expects a number " + range);
  return value;
}

}  // namespace

void load_settings_file(const std::string& path) {
  // A missing or unreadable file just yields no lines.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Lines without '=' are skipped. Leading whitespace before the name is ignored, but whitespace
    // after '=' stays part of the value.
    auto equals = line.find('=', first);
    if (equals == std::string::npos) continue;
    std::string name = line.substr(first, equals - first);
    std::string value = line.substr(equals + 1);
    // Trailing spaces, tabs and a CR are trimmed, so files with CRLF line ends work.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    // Only MORVIK_ names without inner blanks are taken, so "MORVIK_DB = x" is skipped. With
    // overwrite 0 the real environment wins over the file.
    if (!name.starts_with("MORVIK_") || name.find_first_of(" \t") != std::string::npos) continue;
    setenv(name.c_str(), value.c_str(), /*overwrite=*/0);
  }
}

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  // An installed service and its staff commands share one database.
  if (const char* db = std::getenv("MORVIK_DB"); db && *db) options.db_path = db;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Consumes the next argument as this option's value by advancing the loop index.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--listen") {
      parse_listen(value(), options);
    } else if (arg == "--db") {
      options.db_path = value();
    } else if (arg == "--static") {
      options.static_dir = value();
    } else if (arg == "--sandbox") {
      options.sandbox = true;
    } else if (arg == "--allow-private-feeds") {
      options.private_feeds = true;
    } else if (arg == "--allow-origin") {
      options.allowed_origins.push_back(value());
    } else if (arg == "--app-version-manifest") {
      options.app_version_manifest = value();
    } else if (arg == "--installers") {
      options.installers_dir = value();
    } else if (arg == "--workers") {
      const std::string& text = value();
      std::size_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 256)
        throw std::invalid_argument("--workers expects a number from 1 to 256");
      options.workers = n;
    } else if (arg == "--session-idle-hours") {
      const std::string& text = value();
      int hours = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hours);
      // The upper bound is 24 * 366 = 8784 hours.
      if (ec != std::errc() || end != text.data() + text.size() || hours < 1 || hours > 24 * 366)
        throw std::invalid_argument("--session-idle-hours expects a number from 1 to 8784");
      options.session_idle_hours = hours;
    } else if (arg == "--order-expiry-minutes") {
      // Bounds are 0.01 minutes to one week (7 * 24 * 60 = 10080); fractions are allowed.
      options.order_expiry_minutes = parse_decimal(arg, value(), 0.01, 7 * 24 * 60, "from 0.01 to 10080");
    } else if (arg == "--supplier-delay-seconds") {
      options.supplier_delay_seconds = parse_decimal(arg, value(), 0, 3600, "from 0 to 3600");
    } else if (arg == "--smtp-url") {
      options.smtp_url = value();
    } else if (arg == "--smtp-user") {
      options.smtp_user = value();
    } else if (arg == "--mail-from") {
      options.mail_from = value();
    } else if (arg == "--staff-email") {
      options.staff_emails.push_back(value());
    } else if (arg == "--staff-idle-minutes") {
      // Upper bound 366 * 24 * 60 = 527040 minutes.
      options.staff_idle_minutes = parse_decimal(arg, value(), 0.01, 366 * 24 * 60, "from 0.01 to 527040");
    } else if (arg == "--help" || arg == "-h") {
      // Parsing continues after --help, so a later unknown option still throws.
      options.help = true;
    } else {
      throw std::invalid_argument("unknown option: " + arg);
    }
  }
  // Checked after the loop, so --sandbox may come before or after --staff-email.
  if (!options.staff_emails.empty() && !options.sandbox)
    throw std::invalid_argument(
        "--staff-email needs --sandbox; add staff with `morvik-server staff add EMAIL`");
  return options;
}

}  // namespace morvik::service
