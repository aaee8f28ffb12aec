// Serving the application origin from a bundle built by morvik-bundle from
// tests/fixtures/app.
#include "core/app_origin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace morvik::generated {
extern const AssetBundle fixture_bundle;
}

namespace morvik {
namespace {

// Short name used by every test below.
const AssetBundle& fixture = generated::fixture_bundle;

// Bundle keys begin with "/", so the key is appended directly to the fixture directory. A file
// that cannot be opened reads as an empty string.
std::string fixture_file(const std::string& key) {
  std::ifstream in(std::string(MORVIK_FIXTURE_DIR) + key, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each case names the key that must answer and its content type, and the body is compared with the
// file on disk. Lookups go through the exact path, then path + ".html", then path + "/index.html",
// and finally the entry page.
TEST(AppOrigin, ResolvesEveryRequestPath) {
  struct Case {
    const char* path;
    const char* key;
    const char* content_type;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},          // name + ".html"
      {"/guide/", "/guide/index.html", "text/html"},   // name + "/index.html"
      {"/orders/search", "/index.html", "text/html"},  // client route: entry page
      {"/admin", "/index.html", "text/html"},
      {"/assets/index-DXPTWctu.js", "/assets/index-DXPTWctu.js", "text/javascript"},
      {"/assets/index%2DDXPTWctu.js", "/assets/index-DXPTWctu.js", "text/javascript"},
      {"/assets/app.css", "/assets/app.css", "text/css"},
      {"/icon.svg", "/icon.svg", "image/svg+xml"},
      {"/morvik.png", "/morvik.png", "image/png"},
      {"/badge", "/badge", "image/png"},  // known by its bytes, not its name
      {"/data.json", "/data.json", "application/json"},
      // The type follows the requested path, not the file that answered.
      {"/assets/gone.js", "/index.html", "text/javascript"},
      {"/notes.txt", "/index.html", "text/html"},
      {"/v1.2/page", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto asset = resolve_request(fixture, c.path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(asset->content_type, c.content_type);
    EXPECT_EQ(*asset->body, fixture_file(c.key));
  }
}

// Eight threads read the same entry at once, and leaving the block joins every jthread. Every slot
// must equal the first, as must the body resolve_request gives for "/", so one decompressed result
// serves all readers.
TEST(AppOrigin, EachFileIsDecompressedOnceForEveryReader) {
  AssetBundle bundle(fixture.entries(), {});
  std::vector<AssetBytes> seen(8);
  {
    std::vector<std::jthread> readers;
    for (auto& slot : seen) readers.emplace_back([&] { slot = bundle.read("/index.html"); });
  }
  ASSERT_TRUE(seen.front());
  EXPECT_EQ(*seen.front(), fixture_file("/index.html"));
  for (const auto& bytes : seen) EXPECT_EQ(bytes, seen.front());  // the same bytes, not copies
  EXPECT_EQ(resolve_request(bundle, "/")->body, seen.front());
}

// An entry whose bytes do not decompress is added under "/guide.html", and the list is re-sorted
// by key. Reading it gives nothing, so the lookup for "/guide" moves on.
TEST(AppOrigin, CorruptEntryCountsAsAbsent) {
  static const unsigned char garbage[] = {0x1b, 0xff, 0x00, 0x42, 0x13};
  std::vector<AssetEntry> entries(fixture.entries().begin(), fixture.entries().end());
  entries.push_back({"/guide.html", garbage});
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
  AssetBundle bundle(entries, {});

  EXPECT_FALSE(bundle.read("/guide.html"));
  auto asset = resolve_request(bundle, "/guide");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->key, "/guide/index.html");  // the next lookup of the chain
}

// A stream must be consumed exactly: one byte short or one extra zero byte both fail.
TEST(AppOrigin, TruncatedOrTrailingBytesAreNotAFile) {
  auto whole = fixture.entries().front().brotli;
  std::vector<unsigned char> longer(whole.begin(), whole.end());
  longer.push_back(0);
  EXPECT_TRUE(brotli_decompress(whole));
  EXPECT_FALSE(brotli_decompress(whole.first(whole.size() - 1)));
  EXPECT_FALSE(brotli_decompress(longer));
}

// Without "/index.html" there is nothing to fall back on, so the root and a client route both
// resolve to nothing.
TEST(AppOrigin, WithoutEntryPageNothingAnswers) {
  AssetBundle empty({}, {});
  EXPECT_FALSE(resolve_request(empty, "/"));
  EXPECT_FALSE(resolve_request(empty, "/orders/search"));
}

// One hash per script in the fixture, in the quoted form a Content-Security-Policy source list
// takes.
TEST(AppOrigin, ScriptHashesCoverEveryScript) {
  ASSERT_EQ(fixture.script_hashes().size(), 1u);
  // sha256 of "export const answer = 42;\n", as a CSP source
  EXPECT_EQ(fixture.script_hashes()[0], "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='");
}

// Valid escapes become bytes, and each invalid UTF-8 sequence becomes U+FFFD (EF BF BD). A '%'
// without two hex digits stays as it is, e.g. "/100%".
TEST(AppOrigin, PercentDecodingIsLossyUtf8) {
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/index%2Dx.js", "/assets/index-x.js"},
      {"/%E4%BA%91", "/云"},
      {"/%F0%9F%98%80", "/😀"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%C3%28", "/\xEF\xBF\xBD("},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is never UTF-8
      {"/%E4%BA", "/\xEF\xBF\xBD"},                             // cut short: one replacement
      {"/100%", "/100%"},
      {"/%zz%4", "/%zz%4"},
  };
  for (auto [encoded, decoded] : cases) EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
}

// A ".svg" name wins first, then known leading bytes, then the extension. A name with none of
// these falls back to text/html, as "README" shows.
TEST(AppOrigin, ContentTypeBySvgNameThenBytesThenExtension) {
  const std::string png = "\x89PNG\r\n\x1a\n rest";
  EXPECT_EQ(content_type_for("icon.svg", png), "image/svg+xml");
  EXPECT_EQ(content_type_for("app.js", png), "image/png");
  EXPECT_EQ(content_type_for("font", std::string("wOF2\0\1", 6)), "font/woff2");
  EXPECT_EQ(content_type_for("favicon.ico", "\0\0\1\0"), "image/vnd.microsoft.icon");
  EXPECT_EQ(content_type_for("app.js", "console.log(1)"), "text/javascript");
  EXPECT_EQ(content_type_for("README", "text"), "text/html");
}

}  // namespace
}  // namespace morvik
