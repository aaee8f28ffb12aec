/*
 * Encodes the text with libqrencode and turns every dark module into SVG path rectangles over a
 * white square, measured in module units with a 4-module quiet zone and drawn at 8 pixels per
 * module.
 */
#include "payments/qr_svg.hpp"

#include <qrencode.h>

#include <memory>

namespace morvik::payments {

std::optional<std::string> qr_svg(std::string_view text) {
  std::string input(text);
  // Version 0 lets libqrencode choose the smallest symbol that holds the data; a null result, such
  // as text too long for any symbol, becomes nullopt.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(input.size()), reinterpret_cast<const unsigned char*>(input.data()),
                        0, QR_ECLEVEL_M),
      QRcode_free);
  if (!code) return std::nullopt;
  constexpr int kQuiet = 4;
  const int width = code->width;
  const int size = width + 2 * kQuiet;
  std::string path;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width;) {
      // One horizontal run of dark modules per path segment keeps the image small.
      if (!(code->data[y * width + x] & 1)) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (code->data[y * width + x + run] & 1)) ++run;
      // A run of 3 dark modules starting at x=2 on row 0 becomes "M6 4h3v1h-3z": a 3-by-1
      // rectangle shifted by the quiet zone.
      path += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h" +
              std::to_string(run) + "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  std::string s = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s + "\" width=\"" +
         std::to_string(size * 8) + "\" height=\"" + std::to_string(size * 8) +
         "\" shape-rendering=\"crispEdges\"><rect width=\"" + s + "\" height=\"" + s +
         "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"" + path + "\"/></svg>";
}

}  // namespace morvik::payments
