/*
 * Checks that window_size_for turns a monitor's physical size and scale factor into a logical
 * window size, and that round_to_pixels rounds that size to whole pixels. The cases fit this rule:
 * take 64% of the logical width and 85% of the logical height, then clamp the width to 1024–1440
 * and the height to 640–1050. Without a monitor, or with a scale factor of zero, no size is
 * produced.
 */
#include "core/window_sizing.hpp"

#include <gtest/gtest.h>

namespace morvik {
namespace {

// Worked cases: 1920×1080 at 1.0 gives 1920×0.64 = 1228.8 and 1080×0.85 = 918. 1366 gives 874.24,
// which is raised to 1024. At scale 1.25 the logical size is 1536×864, giving 983.04 (raised to
// 1024) × 734.4. On 800×600 both values fall below the lower bounds. Pixels round to the nearest
// whole number: 652.8 becomes 653 and 734.4 becomes 734.
TEST(WindowSizing, FollowsTheMonitor) {
  struct Case {
    Monitor monitor;
    LogicalSize size;
    PixelSize pixels;
  };
  const Case cases[] = {
      {{1920, 1080, 1.0}, {1228.8, 918}, {1229, 918}},
      {{1366, 768, 1.0}, {1024, 652.8}, {1024, 653}},    // width raised to the minimum
      {{2560, 1440, 1.0}, {1440, 1050}, {1440, 1050}},   // both capped
      {{1920, 1080, 1.25}, {1024, 734.4}, {1024, 734}},  // logical 1536 x 864
      {{3840, 2160, 2.0}, {1228.8, 918}, {1229, 918}},
      {{800, 600, 1.0}, {1024, 640}, {1024, 640}},  // lower bounds on a small screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.monitor.physical_width << "x" << c.monitor.physical_height << "@"
                                    << c.monitor.scale_factor);
    auto size = window_size_for(c.monitor);
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->width, c.size.width);
    EXPECT_DOUBLE_EQ(size->height, c.size.height);
    PixelSize pixels = round_to_pixels(*size);
    EXPECT_EQ(pixels.width, c.pixels.width);
    EXPECT_EQ(pixels.height, c.pixels.height);
  }
}

// A zero scale factor counts as no monitor, so there is no division by zero.
TEST(WindowSizing, NoMonitorKeepsTheConfiguredSize) {
  EXPECT_FALSE(window_size_for(std::nullopt));
  EXPECT_FALSE(window_size_for(Monitor{1920, 1080, 0}));
}

}  // namespace
}  // namespace morvik
