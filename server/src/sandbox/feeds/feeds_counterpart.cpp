/*
 * Serves fixed news feeds from string constants on public GET routes, with no state: a well-formed
 * RSS 2.0 document, an Atom document, a feed cut off mid-item and a redirect to the RSS feed.
 */
#include "sandbox/feeds/feeds_counterpart.hpp"

namespace morvik::sandbox {

namespace {

// Headlines include an escaped ampersand and a non-ASCII character, so a reader must decode
// entities and UTF-8.
constexpr const char* kRss = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0">
  <channel>
    <title>Sandbox News</title>
    <link>https://news.example.com/</link>
    <item><title>Autumn moon festival draws record crowds</title><link>https://news.example.com/moon</link></item>
    <item><title>Scientists teach a robot to fold paper cranes</title><link>https://news.example.com/cranes</link></item>
    <item><title>City library opens a night reading room &amp; café</title><link>https://news.example.com/library</link></item>
  </channel>
</rss>
)";

// The two Atom entries differ in their links, one with rel="alternate" and one with no rel, so
// both forms are exercised.
constexpr const char* kAtom = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title>Sandbox Atom News</title>
  <id>urn:sandbox:news</id>
  <updated>2026-01-01T00:00:00Z</updated>
  <entry>
    <title>Penguins spotted surfing off the southern coast</title>
    <link rel="alternate" href="https://news.example.com/penguins"/>
    <id>urn:sandbox:news:1</id>
    <updated>2026-01-01T00:00:00Z</updated>
  </entry>
  <entry>
    <title>New tea blend tastes like rain</title>
    <link href="https://news.example.com/tea"/>
    <id>urn:sandbox:news:2</id>
    <updated>2026-01-01T00:00:00Z</updated>
  </entry>
</feed>
)";

// Ends inside an unclosed title, so an XML parser has to reject it.
constexpr const char* kBroken = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Broken</title><item><title>Cut off)";

// Wraps a body as a 200 response with the XML content type.
http::HttpResponse xml(const char* body) {
  http::HttpResponse response;
  response.status = 200;
  response.body = body;
  response.set_header("Content-Type", "application/xml; charset=utf-8");
  return response;
}

}  // namespace

void add_feeds_counterpart(http::Router& router) {
  using access::Access;
  router.add({"GET", "/sandbox/feeds/news.rss", Access::Public}, [](const http::Call&) { return xml(kRss); });
  router.add({"GET", "/sandbox/feeds/news.atom", Access::Public},
             [](const http::Call&) { return xml(kAtom); });
  router.add({"GET", "/sandbox/feeds/broken.xml", Access::Public},
             [](const http::Call&) { return xml(kBroken); });
  // The Location is relative, so a client following it must resolve it against the feed's own
  // address.
  router.add({"GET", "/sandbox/feeds/moved", Access::Public}, [](const http::Call&) {
    http::HttpResponse response;
    response.status = 302;
    response.set_header("Location", "/sandbox/feeds/news.rss");
    return response;
  });
}

}  // namespace morvik::sandbox
