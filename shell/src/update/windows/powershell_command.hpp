#pragma once
// The Windows way of running the installer: a hidden PowerShell that installs
// silently, waits, and starts the client again. Pure text building, so it is
// tested on every platform.
#include <string>
#include <string_view>

namespace morvik {

// Start-Process … '<installer>' -ArgumentList '/S' -Wait; Start-Process … '<executable>',
// each path one single-quoted PowerShell string (apostrophes doubled).
std::string installer_script(std::string_view installer, std::string_view executable);

// One argument quoted by the rules CommandLineToArgvW and the C runtime parse
// by: left alone unless empty or holding white space or '"'; otherwise in
// double quotes, with backslashes doubled where they precede a quote.
std::string quote_windows_argument(std::string_view argument);

// powershell.exe -NoProfile -WindowStyle Hidden -Command <script>, quoted.
std::string powershell_command_line(std::string_view script);

}  // namespace morvik
