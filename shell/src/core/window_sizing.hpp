#pragma once
// How big window `main` opens on a given monitor.
#include <optional>

namespace morvik {

struct Monitor {
  double physical_width;
  double physical_height;
  double scale_factor;
};

struct LogicalSize {
  double width;
  double height;
};

struct PixelSize {
  int width;
  int height;
};

// 64 % of the monitor's logical width within 1024..1440 and 85 % of its
// height within 640..1050 (lower bound first). Nothing without a usable
// monitor: the window then keeps its configured size.
std::optional<LogicalSize> window_size_for(std::optional<Monitor> monitor);

// Whole logical pixels for toolkits that take integers: rounded to nearest,
// halves away from zero (1228.8 -> 1229).
PixelSize round_to_pixels(LogicalSize size);

}  // namespace morvik
