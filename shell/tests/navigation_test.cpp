// Where links lead: the window keeps the application origin.
#include "core/navigation.hpp"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using enum NavigationVerdict;

// Each URL gets three verdicts: one for a new window, one for a navigation, one for the main
// document. An https address loads as a navigation but opens outside otherwise. mailto and other
// app schemes go outside, except as main document. file:, javascript:, relative and foreign morvik
// URLs are ignored in every case.
TEST(Navigation, WindowKeepsTheAppOriginAndSendsWebLinksOutside) {
  struct Case {
    const char* url;
    NavigationVerdict new_window, navigation, main_document;
  };
  const Case cases[] = {
      {"morvik://app/index.html#/orders/search", ignore, load, load},
      {"https://pay.example/checkout?id=7", open_outside, load, open_outside},  // supplier payment page
      {"HTTP://shop.example/", open_outside, load, open_outside},
      {"mailto:help@shop.example", open_outside, open_outside, ignore},
      {"weixin://", open_outside, open_outside, ignore},  // the WeChat Pay button
      {"about:blank", ignore, load, ignore},
      {"data:text/html,<p>hi</p>", ignore, load, ignore},
      {"file:///etc/passwd", ignore, ignore, ignore},
      {"morvik://app.evil/index.html", ignore, ignore, ignore},
      {"javascript:alert(1)", ignore, ignore, ignore},
      {"ms-settings:", ignore, ignore, ignore},
      {"", ignore, ignore, ignore},
      {"/relative/path", ignore, ignore, ignore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(new_window_verdict(c.url), c.new_window) << c.url;
    EXPECT_EQ(navigation_verdict(c.url), c.navigation) << c.url;
    EXPECT_EQ(main_document_verdict(c.url), c.main_document) << c.url;
  }
}

}  // namespace
}  // namespace morvik
