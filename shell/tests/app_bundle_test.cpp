// The bundle built from app/dist: the brand images are in it and served with
// their types, and the entry page names the icon as its favicon.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/app_origin.hpp"

namespace morvik::generated {
extern const AssetBundle app_bundle;
}

namespace morvik {
namespace {

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

TEST(AppBundle, ServesTheBrandImages) {
  struct Case {
    const char* path;
    const char* content_type;
    std::string_view starts_with;
  };
  const Case cases[] = {
      {"/morvik.png", "image/png", "\x89PNG\r\n\x1a\n"},
      {"/icon.svg", "image/svg+xml", "<svg "},
      {"/icon-light.svg", "image/svg+xml", "<svg "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto asset = resolve_request(generated::app_bundle, c.path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->key, c.path);  // the file itself, not the entry page
    EXPECT_EQ(asset->content_type, c.content_type);
    EXPECT_TRUE(asset->body->starts_with(c.starts_with));
  }
  // 192 x 192: the width and height of the PNG's header chunk.
  auto png = resolve_request(generated::app_bundle, "/morvik.png");
  ASSERT_TRUE(png && png->body->size() > 24);
  EXPECT_EQ(big_endian(*png->body, 16), 192u);
  EXPECT_EQ(big_endian(*png->body, 20), 192u);
}

TEST(AppBundle, EntryPageLinksTheIcon) {
  auto page = resolve_request(generated::app_bundle, "/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body->find(R"(<link rel="icon" type="image/svg+xml" href="/icon.svg" />)"),
            std::string::npos);
}

}  // namespace
}  // namespace morvik
