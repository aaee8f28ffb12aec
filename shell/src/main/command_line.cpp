/*
 * Answers --help (or -h) and --version by printing to stdout and returning exit status 0, so the
 * caller can stop before any engine or window exists. Every other argument, including unknown
 * ones, is ignored here and gives nullopt.
 */
#include "main/command_line.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace morvik {
namespace {

// Also the source of the manual page (help2man reads it).
constexpr std::string_view kHelp =
    "Usage: morvik [--automation]\n"
    "Opens the desktop client of the online shop 云栈铺 in one window. The shop's pages are built into\n"
    "the program; it talks to the shop service it was built for.\n"
    "\n"
    "Options:\n"
    "  --automation  accept a WebDriver session from WebKitWebDriver (for tests)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Environment:\n"
    "  MORVIK_EXTRA_CA_FILE   a PEM file of certificate authorities trusted for updates on top of the\n"
    "                         system's\n"
    "  MORVIK_BRIDGE_TRACE=1  log each call of the page to the host (operation and outcome only)\n"
    "  MORVIK_STARTUP_TRACE=1 log when the page is first requested and first painted (Unix ms)\n"
    "  MORVIK_AUTOMATION=1    the same as --automation\n"
    "\n"
    "Updates are installed only when the installer's signature verifies. On Linux the installer is a\n"
    "Debian package, installed through pkexec (polkit asks for an administrator's password).\n";

}  // namespace

// Arguments are checked in argv order from index 1 (argv[0] is the program), and the first match
// decides: "morvik --version --help" prints only the version line.
std::optional<int> answer_without_window(int argc, char** argv, const AppIdentity& identity) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      // identity.version is a string_view and need not end in a NUL, so its length goes through
      // %.*s; a version "1.2" prints "morvik 1.2".
      std::printf("morvik %.*s\n", static_cast<int>(identity.version.size()), identity.version.data());
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace morvik
