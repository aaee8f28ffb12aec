// QR codes as SVG images (libqrencode), for the sandbox's payment images.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvik::payments {

// Level M, a quiet zone of 4 modules, one unit per module, black on white.
// nullopt when the text does not fit in a QR code.
std::optional<std::string> qr_svg(std::string_view text);

}  // namespace morvik::payments
