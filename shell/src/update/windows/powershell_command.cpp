/*
 * Builds the command that runs the installer as text only, with nothing executed. installer_script
 * writes a PowerShell script that holds each path as a single-quoted string.
 * powershell_command_line then quotes each argument for the Windows command line, so the whole
 * script reaches PowerShell as one -Command argument.
 */
#include "update/windows/powershell_command.hpp"

#include <initializer_list>

namespace morvik {
namespace {

// Doubles each apostrophe, so "it's" becomes "it''s".
std::string single_quoted_body(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\'') escaped += '\'';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string installer_script(std::string_view installer, std::string_view executable) {
  return "Start-Process -FilePath '" + single_quoted_body(installer) +
         "' -ArgumentList '/S' -Wait; Start-Process -FilePath '" + single_quoted_body(executable) + "'";
}

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: double them there, and escape the quote.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows: trailing backslashes are doubled too.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string powershell_command_line(std::string_view script) {
  std::string line = "powershell.exe";
  for (std::string_view argument : {std::string_view("-NoProfile"), std::string_view("-WindowStyle"),
                                    std::string_view("Hidden"), std::string_view("-Command"), script}) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace morvik
