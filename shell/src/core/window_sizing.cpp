/*
 * Derives the opening size of window main from a monitor's physical size and scale. Example: 2560
 * x 1440 at scale 2 is 1280 x 720 logical; taking 64 % and 85 % gives 819.2 x 612, which is raised
 * to 1024 x 640.
 */
#include "core/window_sizing.hpp"

#include <algorithm>
#include <cmath>

namespace morvik {
namespace {

// When the bounds cross, the upper bound wins.
double clamp_lower_first(double value, double lower, double upper) {
  return std::min(std::max(value, lower), upper);
}

}  // namespace

std::optional<LogicalSize> window_size_for(std::optional<Monitor> monitor) {
  if (!monitor || !(monitor->scale_factor > 0) || !std::isfinite(monitor->scale_factor)) return std::nullopt;
  double logical_width = monitor->physical_width / monitor->scale_factor;
  double logical_height = monitor->physical_height / monitor->scale_factor;
  return LogicalSize{clamp_lower_first(logical_width * 0.64, 1024, 1440),
                     clamp_lower_first(logical_height * 0.85, 640, 1050)};
}

PixelSize round_to_pixels(LogicalSize size) {
  return {static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height))};
}

}  // namespace morvik
